/*
 * Judges IBAN, BIC and required-field texts and shows the result in the edit that asked.
 * HookValidation installs a handler in the edit; when validation runs, the handler reads the text,
 * calls the matching check and hands the verdict to Apply, which sets the state, the hint and, for
 * a valid IBAN, the grouped text.
 */
#include "app/entry/BaseValFrame.h"

#include "common/controls/VantoValidationEdit.h"
#include "common/support/VantoStringUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/iban/IbanBicLib.h"

std::optional<TFieldVerdict> CheckIBAN(const QString& pText) {
  const QString iban = TString::RemoveChars(pText, QStringLiteral(" "));
  if (iban.isEmpty()) return TFieldVerdict{4, kTextIbanNotSet, std::nullopt};
  if (IsIBANValid(iban)) return TFieldVerdict{1, kTextIbanValidated, FormatIBAN(iban)};
  // A single character cannot name a country yet, so state and hint stay as they were.
  if (iban.size() < 2) return std::nullopt;
  TIbanBicData country;
  FindIbanBicData(iban.left(2), country);
  // An unknown country gives an empty verdict, which resets the state to 0 and clears the hint.
  if (country.IbanLength == 0) return TFieldVerdict{};
  const QString name = country.CountryName;
  const QString length = QString::number(country.IbanLength);
  // For a country with 22 characters, 10 are incomplete (2), 22 mean a wrong checksum (4) and 23
  // are too long (4).
  if (iban.size() < country.IbanLength) return TFieldVerdict{2, kTextIbanCountryLength.arg(name, length), {}};
  if (iban.size() == country.IbanLength) return TFieldVerdict{4, kTextIbanChecksumInvalid, {}};
  return TFieldVerdict{4, kTextIbanLengthOfCountry.arg(name, length), {}};
}

TFieldVerdict CheckBIC(const QString& pText) {
  const qsizetype length = pText.size();
  if (length == 0) return {4, kTextBicRequired, {}};
  if (length == 8 || length == 11) {
    if (IsBICValid(pText)) return {1, kTextBicStructureCorrect, {}};
    return {4, kTextBicIncorrect, {}};
  }
  // Lengths 1 to 7, 9 and 10 can still grow into a valid one and count as incomplete; 12 and more
  // are an error.
  return {length < 11 ? 2 : 4, kTextBicLength, {}};
}

TFieldVerdict CheckDataFieldRequired(const QString& pText) {
  if (pText.isEmpty()) return {4, kTextFieldRequired, {}};
  return {1, QString(), {}};
}

TBaseValidationFrame::TBaseValidationFrame(QWidget* pParent) : TBaseFrame(pParent) {}

void TBaseValidationFrame::Apply(QObject* pSender, const TFieldVerdict& pVerdict, int& pState) {
  pState = pVerdict.State;
  auto* edit = qobject_cast<TVantoValidationEdit*>(pSender);
  if (!edit) return;
  edit->SetImageHint(pVerdict.Hint);
  // The validating edit ignores the change this makes while it validates.
  if (pVerdict.NewText && *pVerdict.NewText != edit->Text()) edit->Edit()->setText(*pVerdict.NewText);
}

void TBaseValidationFrame::doIBANValidate(QObject* Sender, int& State) {
  auto* edit = qobject_cast<TVantoValidationEdit*>(Sender);
  if (!edit) return;
  if (const auto verdict = CheckIBAN(edit->Text())) Apply(Sender, *verdict, State);
}

void TBaseValidationFrame::doBICValidate(QObject* Sender, int& State) {
  if (auto* edit = qobject_cast<TVantoValidationEdit*>(Sender)) Apply(Sender, CheckBIC(edit->Text()), State);
}

void TBaseValidationFrame::doDataFieldRequired(QObject* Sender, int& State) {
  if (auto* edit = qobject_cast<TVantoValidationEdit*>(Sender))
    Apply(Sender, CheckDataFieldRequired(edit->Text()), State);
}

// Replaces the handler set before, so an edit has one check at a time. The frame is captured by
// pointer and must live as long as the edit may validate.
void TBaseValidationFrame::HookValidation(TVantoValidationEdit* pEdit,
                                          void (TBaseValidationFrame::*pHandler)(QObject*, int&)) {
  pEdit->OnValidate = [this, pHandler](QObject* pSender, int& pState) { (this->*pHandler)(pSender, pState); };
}
