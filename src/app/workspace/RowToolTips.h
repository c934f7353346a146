#pragma once
// Tool tips for the rows of a list, from a function of the row; a row it
// gives no text for shows none. The text is asked for only when a tip is
// about to show, so refilling the list costs nothing.

#include <QObject>
#include <QString>

#include <functional>

class QListWidget;

class TRowToolTips : public QObject {
  Q_OBJECT

 public:
  TRowToolTips(QListWidget* pList, std::function<QString(int pRow)> pTextOfRow);

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  QListWidget* list_;
  std::function<QString(int)> textOfRow_;
};
