/*
 * Paints a framed panel whose surface can carry a colour gradient with a caption above it. The
 * setters only store a value and schedule a repaint, so the paint handler is where the settings
 * take effect together. It draws the gradient first, then the frame, then the caption, and that
 * order keeps the later layers visible.
 */
#include "common/controls/VantoPanel.h"

#include <QLinearGradient>
#include <QPainter>

TVantoPanel::TVantoPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  const QColor buttonFace = palette().color(QPalette::Button);
  color1_ = color2_ = color3_ = buttonFace;
}

void TVantoPanel::SetCaption(const QString& value) {
  caption_ = value;
  update();
}

void TVantoPanel::SetAlignment(Qt::Alignment value) {
  alignment_ = value;
  update();
}

void TVantoPanel::SetGradientColor1(const QColor& value) {
  color1_ = value;
  update();
}

void TVantoPanel::SetGradientColor2(const QColor& value) {
  color2_ = value;
  update();
}

void TVantoPanel::SetGradientColor3(const QColor& value) {
  color3_ = value;
  update();
}

void TVantoPanel::SetDirection(TGradientDirection value) {
  direction_ = value;
  update();
}

void TVantoPanel::SetGradientActive(bool value) {
  gradientActive_ = value;
  update();
}

void TVantoPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (gradientActive_) paintGradient(painter, contentsRect());
  // The base class paints this widget with a painter of its own, and a widget takes one active
  // painter at a time, so this one is closed here and reopened for the caption.
  painter.end();
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  painter.begin(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), static_cast<int>(alignment_) | Qt::TextSingleLine, caption_);
}

void TVantoPanel::paintGradient(QPainter& painter, const QRect& area) const {
  // QRect::bottom() is top + height - 1, so for top 0 and height 10 the extra 1 puts the end at
  // 10, the true edge.
  const QPointF end = direction_ == gdVertical ? QPointF(area.left(), area.bottom() + 1)
                                               : QPointF(area.right() + 1, area.top());
  QLinearGradient gradient(area.topLeft(), end);
  gradient.setColorAt(0, color1_);
  if (!color3_.isValid() || color3_.alpha() == 0) {
    gradient.setColorAt(1, color2_);
  } else {
    gradient.setColorAt(0.5, color2_);
    gradient.setColorAt(1, color3_);
  }
  painter.fillRect(area, gradient);
}
