/*
 * Makes a label act as a link. A left press switches to the active colour, and the release
 * restores the old one and, if still over the label, leads through Click to Target and the
 * desktop's handler.
 */
#include "common/controls/UrlLabel.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

namespace {

// A colon suggests a scheme that is already present and a slash a path; neither kind of text gets
// the "mailto:" prefix.
bool isBareMailAddress(const QString& target) {
  return target.contains(QLatin1Char('@')) && !target.contains(QLatin1Char(':')) &&
         !target.contains(QLatin1Char('/'));
}

}  // namespace

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent), popupMenu_(new QMenu(this)) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setTextColor(QColor(0, 0, 255));
  popupMenu_->setObjectName(QStringLiteral("popupMenu"));
  QAction* copy = popupMenu_->addAction(QStringLiteral("Copy"));
  copy->setObjectName(QStringLiteral("Copy"));
  connect(copy, &QAction::triggered, this, &TUrlLabel::CopyCaption);
}

QUrl TUrlLabel::Target() const {
  QString target = url_.trimmed();
  if (target.isEmpty()) target = text().trimmed();
  if (target.isEmpty()) return {};
  if (isBareMailAddress(target)) return QUrl(QStringLiteral("mailto:") + target);
  return QUrl::fromUserInput(target);
}

void TUrlLabel::Click() {
  // Emitted before the target is worked out, so a directly connected slot can still change the URL
  // that opens.
  emit OnClick();
  const QUrl target = Target();
  if (!target.isEmpty()) QDesktopServices::openUrl(target);
}

void TUrlLabel::CopyCaption() const { QGuiApplication::clipboard()->setText(text()); }

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Kept only from press to release; an invalid colour means that there is nothing to restore.
    colorBeforePress_ = palette().color(QPalette::WindowText);
    setTextColor(activeColor_);
  }
  QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (colorBeforePress_.isValid()) setTextColor(colorBeforePress_);
  colorBeforePress_ = QColor();
  // Dragging off the label before letting go abandons the click.
  if (rect().contains(event->position().toPoint())) Click();
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* event) {
  popupMenu_->exec(event->globalPos());
  event->accept();
}

void TUrlLabel::setTextColor(const QColor& color) {
  QPalette colored = palette();
  colored.setColor(QPalette::WindowText, color);
  setPalette(colored);
}
