/*
 * Turns left clicks on one column and the Space key into row toggles by filtering the events of a
 * table view and its viewport. Both paths end in ToggleRow, which works on the view's selection
 * model. A press on the column sets boxPressed_, and the moves and releases after it are swallowed
 * until the left button is up.
 */
#include "app/grids/ProcessColumnToggle.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

TProcessColumnToggle::TProcessColumnToggle(QTableView* view, int column)
    : QObject(view), view_(view), viewport_(view->viewport()), column_(column) {
  // Key events reach the view itself and mouse events its viewport, so the filter goes on both.
  view->installEventFilter(this);
  viewport_->installEventFilter(this);
}

void TProcessColumnToggle::ToggleRow(int row) {
  QItemSelectionModel* selection = view_->selectionModel();
  if (!selection || row < 0 || row >= view_->model()->rowCount()) return;
  const QModelIndex index = view_->model()->index(row, column_);
  // NoUpdate moves the current cell without touching the selection, which leaves the toggle below
  // as the only change.
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

bool TProcessColumnToggle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_) return viewportMouseEvent(event);
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The view's own Space only ever adds the row; Ctrl+Space toggled already.
    const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier);
    if (key->key() == Qt::Key_Space && others == Qt::NoModifier) {
      const QModelIndex current = view_->currentIndex();
      if (current.isValid()) ToggleRow(current.row());
      return true;
    }
  }
  return false;
}

bool TProcessColumnToggle::viewportMouseEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A second button pressed during a swallowed left press is swallowed too.
      if (mouse->button() != Qt::LeftButton) return boxPressed_;
      const QModelIndex index = view_->indexAt(mouse->position().toPoint());
      // Each left press decides anew: a release may have gone elsewhere.
      boxPressed_ = index.isValid() && index.column() == column_;
      if (!boxPressed_) return false;
      // Space goes on with the rows from here, not to a button.
      view_->setFocus(Qt::MouseFocusReason);
      ToggleRow(index.row());
      return true;
    }
    case QEvent::MouseMove:
      return boxPressed_;
    case QEvent::MouseButtonRelease: {
      if (!boxPressed_) return false;
      // In a release, buttons() holds those still down: letting go of the right button does not
      // end a left press.
      if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) boxPressed_ = false;
      return true;
    }
    default:
      return false;
  }
}
