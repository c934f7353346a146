/*
 * Keeps a size grip in the bottom-right corner, above the panel's other children. The grip is in
 * no layout, so each resize, style change or added child places it anew.
 */
#include "common/controls/ResizerPanel.h"

#include <QEvent>
#include <QSizeGrip>
#include <QStyle>

TResizerPanel::TResizerPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  grip_ = new QSizeGrip(this);
  grip_->setObjectName(QStringLiteral("sizeGrip"));
  placeGrip();
}

QRect TResizerPanel::GripRect() const {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return QRect(width() - extent, height() - extent, extent, extent);
}

// Creating the grip itself sends ChildAdded while grip_ is still null, hence the test.
bool TResizerPanel::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  // Content added later must not cover the grip.
  if (grip_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::StyleChange)) placeGrip();
  return handled;
}

void TResizerPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  placeGrip();
}

void TResizerPanel::placeGrip() {
  grip_->setGeometry(GripRect());
  grip_->raise();
}
