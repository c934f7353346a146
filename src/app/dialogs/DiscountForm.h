#pragma once
// The discount calculator of the workspace: the invoiced amount and a
// percentage give the discount in whole cents, the net amount and the text
// that goes into a purpose line. Exact: no floating point touches the money.

#include "common/forms/VantoForm.h"
#include "common/support/Currency.h"

#include <memory>

namespace Ui {
class TDiscountForm;
}

inline const QString kTextDiscount = QStringLiteral("-%1% DISCOUNT (%2 %3)");

class TDiscountForm : public TVantoForm {
  Q_OBJECT

 public:
  explicit TDiscountForm(QWidget* parent = nullptr);
  ~TDiscountForm() override;

  void SetAmount(Currency pAmount);
  void SetCurrency(const QString& pCurrency);
  QString GetCurrency() const;

  // Valid after the dialog closed with OK.
  Currency GetAmount() const { return amount_; }
  Currency GetPercentage() const { return percentage_; }
  // The discount in whole cents, a half going to the even cent.
  Currency GetDiscount() const;
  Currency GetNetAmount() const { return amount_ - GetDiscount(); }
  // "-3% DISCOUNT (30,00 EUR)", in the locale's notation.
  QString GetDiscountText() const;

  // The discount of `percentage` percent of `amount`, exact.
  static Currency Discount(Currency amount, Currency percentage);

  Ui::TDiscountForm& ui() const { return *ui_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The percentage is kept to four decimals.
  static constexpr int kPercentageDecimals = 4;

  void btn_skontookClick();
  void reject() override;

  std::unique_ptr<Ui::TDiscountForm> ui_;
  Currency amount_;
  Currency percentage_;
};
