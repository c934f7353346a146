#pragma once
// Tool tips for the rows of a list, from a function of the row; a row it
// gives no text for shows none. The text is asked for only when a tip is
// about to show, so refilling the list costs nothing.

#include <QObject>
#include <QString>

#include <functional>

class QListWidget;
class QWidget;

class TRowToolTips : public QObject {
  Q_OBJECT

 public:
  TRowToolTips(QListWidget* pList, std::function<QString(int pRow)> pTextOfRow);

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  QListWidget* list_;
  // Kept from the start: while the list is being destroyed, its viewport's
  // last events still pass here and the list can no longer be asked.
  QWidget* viewport_;
  std::function<QString(int)> textOfRow_;
};
