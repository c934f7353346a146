#pragma once
// Integer input with up and down arrows and an optional check box at the left
// that switches the value on and off.
//
// The value moves on a 16-bit up-down position: Value = position * Increment,
// so Value is limited to 32766 * Increment. The text shows Value div Factor and
// a typed number is multiplied by Factor; Increment is only the arrow step.

#include "common/support/Exceptions.h"

#include <QAbstractSpinBox>

class QCheckBox;

ZAHLORA_EXCEPTION_CLASS(EVantoSpinEditException, EVantoException);

class TVantoSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int Value READ Value WRITE SetValue)
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(int Factor READ Factor WRITE SetFactor)
  Q_PROPERTY(bool ShowCheckBox READ ShowCheckBox WRITE SetShowCheckBox)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

 public:
  explicit TVantoSpinEdit(QWidget* parent = nullptr);

  // Never below MinValue, also while a lower number is being typed.
  int Value() const;
  void SetValue(int value);
  int MinValue() const { return minValue_; }
  void SetMinValue(int value);
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int value);
  int Increment() const { return increment_; }
  void SetIncrement(int value);
  int Factor() const { return factor_; }
  void SetFactor(int value);
  bool ShowCheckBox() const { return showCheckBox_; }
  void SetShowCheckBox(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);

  // False while the check box is shown and cleared.
  bool CanFocus() const;
  // Gives the focus to the parent when the edit has it.
  void KillFocus();
  virtual bool IsValidChar(QChar ch) const;

  void stepBy(int steps) override;

 signals:
  void OnChange();
  void OnClick();
  void OnCheckBoxClick();
  void OnEnter();
  void OnExit();

 protected:
  virtual void DoCheckBoxClick();

  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setPosition(int position);
  // The lowest position MinValue allows.
  int minimumPosition() const;
  // The typed number, brought up to MinValue, becomes the value and the text.
  void acceptTypedText();
  void refreshText();
  void textTyped(const QString& text);
  void checkBoxClicked(bool checked);
  void updateCheckBoxLook();
  void placeCheckBox();
  void stepValue(int delta);

  int position_ = 0;
  int positionMin_ = 0;
  int positionMax_ = 32767;
  int minValue_ = 0;
  int maxValue_ = 0;
  int increment_ = 1;
  int factor_ = 1;
  bool showCheckBox_ = false;
  bool checked_ = false;
  bool focusLoweredMinimum_ = false;
  bool settingText_ = false;
  QCheckBox* checkBox_ = nullptr;
};
