#pragma once
// An amount the user typed into a field. It is read in the locale's notation
// as the import reads amounts ("1.234,56" or "1234,56" in German), with no
// more decimals than a payment carries. A text that is no amount is refused
// with its reason: it is never taken as 0, and extra decimals are never
// rounded away.

#include "common/support/Currency.h"

#include <QLocale>
#include <QString>

#include <optional>

inline const QString kTextNotAnAmount = QStringLiteral("\"%1\" is not an amount. Please enter an amount such as %2.");
inline const QString kTextAmountDecimals =
    QStringLiteral("\"%1\" has more than %2 decimals. Please enter an amount such as %3.");
inline const QString kTextEnterAmount = QStringLiteral("Please enter an amount such as %1.");

class TTypedAmount {
 public:
  // Payments carry whole cents.
  static constexpr int kCentDecimals = 2;

  explicit TTypedAmount(const QString& pText, int pDecimals = kCentDecimals, const QLocale& pLocale = QLocale());

  // Nothing but blanks was typed.
  bool IsEmpty() const { return text_.isEmpty(); }
  // The amount; nothing for an empty or refused text.
  std::optional<Currency> Value() const;
  // Why the text is no amount; empty when it is one.
  QString Refusal() const;

 private:
  QString text_;
  int decimals_;
  QLocale locale_;
  Currency::Typed reading_;
};
