/*
 * Keeps an integer as a position times an increment and shows it divided by a factor. Program
 * calls, arrow steps and typed text all end in setPosition, which holds the position between its
 * two bounds. refreshText writes the result back to the line edit under a flag, so that textTyped
 * does not read it as input. While the edit has the focus, a minimum of 0 or more is relaxed to 0
 * for the position, so a number can be typed digit by digit; Enter and leaving the edit bring it
 * up to the minimum again.
 */
#include "common/controls/VantoSpinEdit.h"

#include "common/controls/Beep.h"
#include "common/controls/FocusReasons.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace {

// The highest position of the 16-bit up-down once a maximum was set.
constexpr int kPositionLimit = 32766;

QString rangeErrorText(int minValue, int maxValue) {
  return QStringLiteral("VantoSpinEdit MinValue (%1) is higher than MaxValue (%2)").arg(minValue).arg(maxValue);
}

}  // namespace

TVantoSpinEdit::TVantoSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  // The wheel does not step the value, so it does not take the focus either.
  setFocusPolicy(Qt::StrongFocus);
  connect(lineEdit(), &QLineEdit::textChanged, this, &TVantoSpinEdit::textTyped);
  refreshText();
}

// With MinValue 10 and Increment 1, a typed "3" gives position 3, yet callers read 10.
int TVantoSpinEdit::Value() const { return std::max(position_, minimumPosition()) * increment_; }

void TVantoSpinEdit::SetValue(int value) {
  // The division drops the remainder: 17 with Increment 5 becomes position 3, so Value reads 15.
  const int position = value / increment_;
  setPosition(position < 32767 ? position : positionMax_);
  refreshText();
}

void TVantoSpinEdit::SetMinValue(int value) {
  if (value == minValue_) return;
  // A maximum of 0 means no maximum, so it is left out of the comparison. The exception comes
  // before any field changes, so a refused limit leaves the control as it was.
  if (value != 0 && maxValue_ != 0 && maxValue_ < value)
    throw EVantoSpinEditException(rangeErrorText(value, maxValue_));
  minValue_ = value;
  // A negative minimum already lets 0 be typed, so the relaxed bound is given up.
  focusLoweredMinimum_ = focusLoweredMinimum_ && minValue_ >= 0;
  positionMin_ = focusLoweredMinimum_ ? 0 : minimumPosition();
  setPosition(position_);
  refreshText();
}

void TVantoSpinEdit::SetMaxValue(int value) {
  if (value == maxValue_) return;
  if (value != 0 && value < minValue_) throw EVantoSpinEditException(rangeErrorText(minValue_, value));
  maxValue_ = value;
  positionMax_ = maxValue_ == 0 ? kPositionLimit : std::min(maxValue_ / increment_, kPositionLimit);
  // Setting the position again pulls the current value inside the new bound.
  setPosition(position_);
  refreshText();
}

void TVantoSpinEdit::SetIncrement(int value) {
  if (value <= 0 || value == increment_) return;
  // Value() multiplies by increment_, so it must be read before the change. Position 6 at
  // Increment 5 is 30; with Increment 10 it becomes position 3. Zero and negative increments are
  // refused above because the value is divided by this number.
  const int value_before = Value();
  increment_ = value;
  positionMin_ = focusLoweredMinimum_ ? 0 : minimumPosition();
  positionMax_ = maxValue_ == 0 ? kPositionLimit : std::min(maxValue_ / increment_, kPositionLimit);
  SetValue(value_before);
}

void TVantoSpinEdit::SetFactor(int value) {
  // refreshText divides by the factor, so zero must not get in. The factor changes only the text
  // and the reading of typed numbers: Value 3000 with Factor 1000 shows 3.
  if (value <= 0) return;
  factor_ = value;
  refreshText();
}

void TVantoSpinEdit::SetShowCheckBox(bool value) {
  if (value == showCheckBox_) return;
  showCheckBox_ = value;
  if (showCheckBox_ && !checkBox_) {
    // The box is a child of the line edit so that it sits inside it. It is made once and later
    // only shown or hidden.
    checkBox_ = new QCheckBox(lineEdit());
    checkBox_->setObjectName(QStringLiteral("checkBox"));
    connect(checkBox_, &QCheckBox::clicked, this, &TVantoSpinEdit::checkBoxClicked);
    setTabOrder(checkBox_, this);
  }
  if (checkBox_) checkBox_->setVisible(showCheckBox_);
  placeCheckBox();
  updateCheckBoxLook();
  update();
}

void TVantoSpinEdit::SetChecked(bool value) {
  // This emits no OnCheckBoxClick; the paths started by the user call DoCheckBoxClick themselves.
  checked_ = value;
  updateCheckBoxLook();
}

bool TVantoSpinEdit::CanFocus() const { return isEnabled() && !(showCheckBox_ && !checked_); }

void TVantoSpinEdit::KillFocus() {
  if (!hasFocus()) return;
  if (QWidget* parent = parentWidget()) parent->setFocus(Qt::OtherFocusReason);
  else clearFocus();
}

bool TVantoSpinEdit::IsValidChar(QChar ch) const {
  if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) return true;
  if (ch == QLatin1Char('.')) return true;
  if (ch == QLatin1Char('-')) return minValue_ < 0;
  return ch.unicode() < 0x20 && ch != QLatin1Char('\r');
}

void TVantoSpinEdit::stepBy(int steps) {
  // An arrow of a switched-off value switches it on first.
  if (showCheckBox_ && !checked_) {
    SetChecked(true);
    // Called after SetChecked, so handlers already read Checked as true.
    DoCheckBoxClick();
  }
  emit OnClick();
  stepValue(steps * increment_);
}

void TVantoSpinEdit::DoCheckBoxClick() { emit OnCheckBoxClick(); }

QAbstractSpinBox::StepEnabled TVantoSpinEdit::stepEnabled() const {
  if (isReadOnly() || !isEnabled()) return StepNone;
  // Both arrows stay live on a switched-off value, even at a limit, because pressing one is a way
  // to switch it on.
  if (showCheckBox_ && !checked_) return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  if (position_ < positionMax_) enabled |= StepUpEnabled;
  if (Value() > minValue_) enabled |= StepDownEnabled;
  return enabled;
}

void TVantoSpinEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without printable text, such as Backspace or the arrows, skip the character test.
  if (!text.isEmpty() && text.at(0).isPrint()) {
    for (const QChar ch : text) {
      if (!IsValidChar(ch)) {
        controls::Beep();
        event->accept();
        return;
      }
    }
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the dialog's default button while the edit keeps the
      // focus: what the button reads is the typed number, within the limits.
      acceptTypedText();
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (isReadOnly()) break;
      // Shift makes ten steps of one: with Increment 5, Shift+Up adds 50.
      const int steps = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
      stepValue((event->key() == Qt::Key_Up ? steps : -steps) * increment_);
      event->accept();
      return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Ignored keys go on to the parent widget.
      event->ignore();
      return;
    default:
      break;
  }
  QAbstractSpinBox::keyPressEvent(event);
  update();
}

void TVantoSpinEdit::wheelEvent(QWheelEvent* event) { event->ignore(); }

void TVantoSpinEdit::focusInEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusInEvent(event);
  if (!controls::IsEnterOrExit(event->reason())) return;
  // setFocus() works whatever the focus policy is, so a switched-off edit has to hand the focus
  // back here, without OnEnter.
  if (!CanFocus()) {
    KillFocus();
    return;
  }
  // While the edit has the focus, typing a number below the minimum is not
  // clamped away; leaving the edit clamps it.
  if (minValue_ >= 0) {
    focusLoweredMinimum_ = true;
    positionMin_ = 0;
  }
  emit OnEnter();
}

void TVantoSpinEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusOutEvent(event);
  if (!controls::IsEnterOrExit(event->reason())) return;
  // The real minimum is restored before the typed number is accepted, and OnExit comes last so
  // that handlers read the final value. With MinValue 10, a typed "3" turns into 10 here.
  focusLoweredMinimum_ = false;
  positionMin_ = minimumPosition();
  acceptTypedText();
  emit OnExit();
}

void TVantoSpinEdit::resizeEvent(QResizeEvent* event) {
  QAbstractSpinBox::resizeEvent(event);
  placeCheckBox();
}

void TVantoSpinEdit::changeEvent(QEvent* event) {
  QAbstractSpinBox::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) updateCheckBoxLook();
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) placeCheckBox();
}

void TVantoSpinEdit::setPosition(int position) {
  position_ = std::max(positionMin_, std::min(position, positionMax_));
  update();
}

int TVantoSpinEdit::minimumPosition() const { return std::min(minValue_ / increment_, kPositionLimit); }

void TVantoSpinEdit::acceptTypedText() {
  setPosition(std::max(position_, minimumPosition()));
  refreshText();
}

void TVantoSpinEdit::refreshText() {
  // setText emits textChanged at once. Without the flag the shown number would be read back and
  // lose its remainder: Value 1500 with Factor 1000 shows 1 and would become 1000. OnChange is
  // still emitted when the text differs.
  settingText_ = true;
  lineEdit()->setText(QString::number(Value() / factor_));
  settingText_ = false;
  update();
}

void TVantoSpinEdit::textTyped(const QString& text) {
  if (!settingText_) {
    if (text.isEmpty()) {
      setPosition(0);
    } else if (text != QLatin1String("-")) {
      bool isNumber = false;
      const qint64 typed = text.toInt(&isNumber);
      // Text that is no integer keeps the current value. Otherwise, with Factor 60 and Increment
      // 15, "2" gives 120 and position 8. The product is 64 bits wide because it can exceed an
      // int.
      const qint64 value = (isNumber ? typed : Value() / factor_) * factor_;
      const qint64 position = value / increment_;
      // The lower bound is applied before the cast, so a large negative position is not cut off by
      // it. The text is not rewritten here, which leaves the typing undisturbed.
      setPosition(position < 32767 ? static_cast<int>(std::max<qint64>(position, positionMin_)) : positionMax_);
    }
  }
  emit OnChange();
}

void TVantoSpinEdit::checkBoxClicked(bool checked) {
  SetChecked(checked);
  if (!checked) KillFocus();
  DoCheckBoxClick();
}

void TVantoSpinEdit::updateCheckBoxLook() {
  // Tab skips the edit while its value is switched off.
  setFocusPolicy(CanFocus() ? Qt::StrongFocus : Qt::NoFocus);
  QPalette editPalette = palette();
  if (!checkBox_ || !showCheckBox_) {
    lineEdit()->setPalette(editPalette);
    return;
  }
  checkBox_->setChecked(checked_);
  // Only the text colour is greyed. Disabling the line edit would also disable the check box,
  // which is its child.
  if (!checked_) editPalette.setColor(QPalette::Text, editPalette.color(QPalette::Disabled, QPalette::Text));
  lineEdit()->setPalette(editPalette);
}

void TVantoSpinEdit::placeCheckBox() {
  QLineEdit* edit = lineEdit();
  if (!checkBox_ || !showCheckBox_) {
    edit->setTextMargins(0, 0, 0, 0);
    return;
  }
  const int width = std::max(15, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checkBox_));
  const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, checkBox_);
  constexpr int kLeft = 2;
  checkBox_->setGeometry(kLeft, (edit->height() - height) / 2, width, height);
  // The margin keeps the text clear of the box: a width of 15 gives 2 + 15 + 2 = 19 pixels.
  edit->setTextMargins(kLeft + width + 2, 0, 0, 0);
}

void TVantoSpinEdit::stepValue(int delta) {
  // The 64-bit sum cannot overflow. Value() is never taken below the minimum by half-typed input,
  // so with MinValue 10 and Increment 1, Up after typing "3" gives 11.
  const qint64 value = static_cast<qint64>(Value()) + delta;
  if (value < minValue_) SetValue(minValue_);
  else SetValue(static_cast<int>(std::min<qint64>(value, std::numeric_limits<int>::max())));
}
