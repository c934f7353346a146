/*
 * Draws a label's text shortened to the width inside its frame, and answers a tool tip request
 * with the whole text only while the two differ.
 */
#include "app/mainwindow/StatusPanel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString TStatusPanel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool TStatusPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (ShownText() != text())
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    else
      QToolTip::hideText();
    // Handled in both cases, so QLabel shows no tip of its own.
    return true;
  }
  return QLabel::event(event);
}

void TStatusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}
