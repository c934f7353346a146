#pragma once
// The check boxes of a grid's process column show whether their row is
// selected. A left click on one ticks or unticks that row alone and makes it
// the current row; Space does the same for the current row. Clicks on the
// other columns keep the grid's own selection behaviour (a plain click
// selects that row only).

#include <QObject>

class QTableView;
class QWidget;

class TProcessColumnToggle : public QObject {
  Q_OBJECT

 public:
  TProcessColumnToggle(QTableView* view, int column);

  // Adds the row to the selection or takes it out, leaving the other rows alone.
  void ToggleRow(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool viewportMouseEvent(QEvent* event);

  QTableView* view_;
  // Kept from the start: while the view is being destroyed, its children's
  // last events still pass here and the view can no longer be asked.
  QWidget* viewport_;
  int column_;
  // A press on a check box: the view sees neither it nor the moves and the
  // release that follow, so that it cannot start a selection of its own.
  bool boxPressed_ = false;
};
