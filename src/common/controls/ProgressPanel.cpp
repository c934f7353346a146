/*
 * Turns steps of a running operation into a bar, item counts and time estimates. StepBy is the
 * usual way in: it leaves the busy state, starts the clock if needed, widens the range when it
 * must and passes the new position to SetPosition, which stores it and decides whether a redraw is
 * due. A redraw refreshes the figures and then runs the event loop, so handlers can run inside an
 * ordinary step. The setters here keep Min <= Position <= Max, and the figures and the estimate
 * rely on that order.
 */
#include "common/controls/ProgressPanel.h"

#include "common/controls/MarqueeProgressBar.h"
#include "common/support/Exceptions.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Read at every step: the monotonic tick, not the local time.
qint64 nowMs() { return platform::Clock::current().tickMs(); }

QLabel* newLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

// A caption and a figure below each other in two columns; the figures start
// 4 pixels right of the wider caption.
QGridLayout* newColumn(QLabel* caption1, QLabel* value1, QLabel* caption2, QLabel* value2) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(0);
  grid->addWidget(caption1, 0, 0);
  grid->addWidget(value1, 0, 1);
  grid->addWidget(caption2, 1, 0);
  grid->addWidget(value2, 1, 1);
  grid->setColumnStretch(1, 1);
  return grid;
}

}  // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QGroupBox(parent) {
  setFlat(false);
  // The colon belongs to the label's text, so a caption set later replaces it too.
  captionLeft_ = newLabel(this, "LabelLeft", QStringLiteral("Items left") + QLatin1Char(':'));
  captionDone_ = newLabel(this, "LabelDone", QStringLiteral("Items done") + QLatin1Char(':'));
  captionTimeLeft_ = newLabel(this, "LabelTimeLeft", QStringLiteral("Time left") + QLatin1Char(':'));
  captionTimeNeeded_ = newLabel(this, "LabelTimeNeeded", QStringLiteral("Time needed") + QLatin1Char(':'));
  valueLeft_ = newLabel(this, "ValueLeft");
  valueDone_ = newLabel(this, "ValueDone");
  valueTimeLeft_ = newLabel(this, "ValueTimeLeft");
  valueTimeNeeded_ = newLabel(this, "ValueTimeNeeded");
  // With the Ignored policy the width of a figure does not count in the layout, so the columns
  // keep their places while numbers grow or shrink.
  for (QLabel* value : {valueLeft_, valueDone_, valueTimeLeft_, valueTimeNeeded_})
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setTextVisible(false);
  marquee_ = new TMarqueeProgressBar(this);
  marquee_->setObjectName(QStringLiteral("MarqueeBar"));
  marquee_->hide();

  // The time column starts at half the box's width; the bars span it whole.
  auto* itemsColumn = newColumn(captionLeft_, valueLeft_, captionDone_, valueDone_);
  itemsColumn->setContentsMargins(0, 0, 5, 0);
  auto* timesColumn = newColumn(captionTimeLeft_, valueTimeLeft_, captionTimeNeeded_, valueTimeNeeded_);
  auto* figures = new QHBoxLayout;
  figures->setSpacing(0);
  figures->addLayout(itemsColumn, 1);
  figures->addLayout(timesColumn, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(7, 2, 7, 8);
  layout->setSpacing(4);
  figures->setContentsMargins(1, 0, 0, 0);
  layout->addLayout(figures);
  layout->addWidget(bar_);
  layout->addWidget(marquee_);
  layout->addStretch(1);

  resize(281, 80);
  // These calls write to the labels and the bar, so they come after all of those have been
  // created.
  applyValueAlign();
  applyRange();
  showTimeFigures(0);
}

// Lowering Max pulls the position down with it: at position 80, a Max of 50 leaves 50. The bar and
// the item figures change at once, while the time figures wait for the next redraw.
void TProgressPanel::SetMax(int value) {
  if (value < min_) throw EInvalidOperation(QStringLiteral("Max property out of range"));
  max_ = value;
  position_ = std::min(position_, max_);
  applyRange();
}

void TProgressPanel::SetMin(int value) {
  if (value > max_) throw EInvalidOperation(QStringLiteral("Min property out of range"));
  min_ = value;
  position_ = std::max(position_, min_);
  applyRange();
}

// The bar follows the range; the figures of both columns follow it too, so
// items left and items done always add up to Max - Min.
void TProgressPanel::applyRange() {
  // A range of 0..0 would make the bar busy; an empty range shows an empty bar.
  if (max_ > min_) {
    bar_->setRange(min_, max_);
    bar_->setValue(position_);
  } else {
    bar_->setRange(0, 1);
    bar_->setValue(0);
  }
  showItemFigures();
}

void TProgressPanel::showItemFigures() {
  const QLocale locale;
  // Widened before subtracting, since the span of two ints may not fit in an int: Max 2147483647
  // at position -1 leaves 2147483648 items.
  valueLeft_->setText(locale.toString(qint64(max_) - position_));
  valueDone_->setText(locale.toString(qint64(position_) - min_));
}

// The position is stored even when the redraw is skipped, so the next redraw shows the current
// state and no step is lost. Before Start there is no limit, and each accepted value redraws.
void TProgressPanel::SetPosition(int value) {
  if (value < min_ || value > max_) return;
  position_ = value;
  if (started_ && nowMs() - lastRedraw_ <= qint64(refreshRate_) && value != max_) return;
  redraw();
}

void TProgressPanel::redraw() {
  const qint64 now = nowMs();
  // Stored before the events are handled, so that a handler which sets the position again is
  // already held back by the refresh rate.
  lastRedraw_ = now;
  showItemFigures();
  // An empty range keeps the empty 0..1 bar from applyRange; with Min and Max both 1, passing on
  // the position would fill it.
  if (max_ > min_) bar_->setValue(position_);
  showTimeFigures(now);
  processPendingEvents();
}

void TProgressPanel::showTimeFigures(qint64 now) {
  const qint64 elapsed = started_ ? std::max<qint64>(now - startTime_, 0) : 0;
  qint64 timeLeft = 0;
  if (started_ && position_ > min_) {
    // Assumes that the remaining items take as long on average as those done: 50 of 200 items in
    // 10 s give an estimate of 40 s in all, so 30 s are left. The position must lie above Min, or
    // this would divide by zero; until then the time left reads as zero.
    const double estimate = double(elapsed) * (double(max_) - min_) / (double(position_) - min_);
    timeLeft = std::max<qint64>(qint64(estimate) - elapsed, 0);
  }
  valueTimeLeft_->setText(formatTime(timeLeft));
  valueTimeNeeded_->setText(formatTime(elapsed));
}

// Whole hours and minutes are counted up, not wrapped at a day or an hour:
// 90 minutes without the hours form read "90:00".
QString TProgressPanel::formatTime(qint64 milliseconds) const {
  const qint64 seconds = milliseconds / 1000;
  // Pads to at least two digits but never cuts: 3725 s read "01:02:05" with hours, and 100 minutes
  // without them "100:00".
  const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  if (showHoursIfRequired_ && milliseconds > 3600 * 1000)
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
  return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}

void TProgressPanel::StepBy(int value) {
  if (!alwaysWait_) SetWait(false);
  if (!started_) Start();
  // Added in 64 bits and clamped, so that a huge step cannot overflow int.
  const qint64 wanted = qint64(position_) + value;
  const int next = int(std::clamp<qint64>(wanted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // Max has to rise first, because SetPosition ignores a value beyond it: a step of 10 from 95 of
  // 100 gives 105 of 105. A negative step that would end below Min changes nothing.
  if (next > max_) SetMax(next);
  SetPosition(next);
}

void TProgressPanel::Start() {
  startTime_ = nowMs();
  // Counts as a redraw, so the first one comes only after a full refresh interval, unless Max is
  // reached sooner.
  lastRedraw_ = startTime_;
  started_ = true;
}

void TProgressPanel::SetWait(bool value) {
  // Leaves early because StepBy comes here on nearly every step, and the event loop should not run
  // each time.
  if (value == wait_) return;
  wait_ = value;
  bar_->setVisible(!wait_);
  marquee_->setVisible(wait_);
  marquee_->SetActive(wait_);
  // Lets the exchanged bars be painted now rather than at the next redraw.
  processPendingEvents();
}

void TProgressPanel::SetValueAlign(TValueAlign value) {
  valueAlign_ = value;
  applyValueAlign();
}

void TProgressPanel::applyValueAlign() {
  const Qt::Alignment side = valueAlign_ == vaRight ? Qt::AlignRight : Qt::AlignLeft;
  for (QLabel* value : {valueLeft_, valueDone_, valueTimeLeft_, valueTimeNeeded_})
    value->setAlignment(side | Qt::AlignVCenter);
}

void TProgressPanel::processPendingEvents() {
  QCoreApplication::processEvents(userInputAllowed_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

QString TProgressPanel::CaptionLeft() const { return captionLeft_->text(); }
void TProgressPanel::SetCaptionLeft(const QString& value) { captionLeft_->setText(value); }
QString TProgressPanel::CaptionDone() const { return captionDone_->text(); }
void TProgressPanel::SetCaptionDone(const QString& value) { captionDone_->setText(value); }
QString TProgressPanel::CaptionTimeLeft() const { return captionTimeLeft_->text(); }
void TProgressPanel::SetCaptionTimeLeft(const QString& value) { captionTimeLeft_->setText(value); }
QString TProgressPanel::CaptionTimeNeeded() const { return captionTimeNeeded_->text(); }
void TProgressPanel::SetCaptionTimeNeeded(const QString& value) { captionTimeNeeded_->setText(value); }
