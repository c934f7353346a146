/*
 * Answers the tool tip events of a list's viewport in place of the list: the mouse position gives
 * a row, and the caller's function gives that row's text.
 */
#include "app/workspace/RowToolTips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>

TRowToolTips::TRowToolTips(QListWidget* pList, std::function<QString(int pRow)> pTextOfRow)
    : QObject(pList), list_(pList), viewport_(pList->viewport()), textOfRow_(std::move(pTextOfRow)) {
  viewport_->installEventFilter(this);
}

bool TRowToolTips::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched != viewport_ || pEvent->type() != QEvent::ToolTip) return false;
  const auto* help = static_cast<QHelpEvent*>(pEvent);
  QListWidgetItem* item = list_->itemAt(help->pos());
  const QString text = item ? textOfRow_(list_->row(item)) : QString();
  // Covers a position below the last row as well as a row without text; a tip still showing from
  // another row is taken down.
  if (text.isEmpty()) {
    QToolTip::hideText();
    pEvent->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, viewport_, list_->visualItemRect(item));
  }
  return true;
}
