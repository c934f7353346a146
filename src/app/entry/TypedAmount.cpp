/*
 * Reads a typed amount once, on construction, and answers from that stored reading, so Value and
 * Refusal cannot disagree about the same text.
 */
#include "app/entry/TypedAmount.h"

// reading_ is made from text_, so text_ must stay declared before it.
TTypedAmount::TTypedAmount(const QString& pText, int pDecimals, const QLocale& pLocale)
    : text_(pText.trimmed()),
      decimals_(pDecimals),
      locale_(pLocale),
      reading_(Currency::readTyped(text_, pLocale, pDecimals)) {}

std::optional<Currency> TTypedAmount::Value() const {
  if (reading_.verdict != Currency::Typed::Amount) return std::nullopt;
  return reading_.amount;
}

QString TTypedAmount::Refusal() const {
  // The example shows the locale's decimal point and grouping.
  const QString example = Currency::fromCents(123456).format(locale_, 2, true);
  // Asked before the verdict, so blanks get the request for an amount rather than a quoted empty
  // text.
  if (IsEmpty()) return kTextEnterAmount.arg(example);
  switch (reading_.verdict) {
    case Currency::Typed::Amount: return QString();
    case Currency::Typed::TooManyDecimals: return kTextAmountDecimals.arg(text_, QString::number(decimals_), example);
    case Currency::Typed::NotAnAmount: break;
  }
  return kTextNotAnAmount.arg(text_, example);
}
