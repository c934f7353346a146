#pragma once
// The base of every page with bank fields: the IBAN, BIC and required-field
// checks that the entry frames and the accounts page hook to their
// validating edits. The checks themselves are pure functions (text in,
// verdict out); the handlers read the sending edit's text and write the
// verdict into the edit.

#include "app/pages/BaseFrameU.h"

#include <QString>

#include <optional>

class TVantoValidationEdit;

// The verdict of a field check: a state of the validating edit (0 no verdict,
// 1 valid, 2 incomplete, 4 error), the reason shown on the state icon, and
// the text the field should show instead of the typed one, if any.
struct TFieldVerdict {
  int State = 0;
  QString Hint;
  std::optional<QString> NewText;

  bool operator==(const TFieldVerdict&) const = default;
};

inline const QString kTextIbanValidated = QStringLiteral("The IBAN was correctly validated");
inline const QString kTextIbanCountryLength = QStringLiteral("The IBAN of %1 has a length of %2 characters");
inline const QString kTextIbanChecksumInvalid = QStringLiteral("The checksum of the IBAN is invalid.");
inline const QString kTextIbanLengthOfCountry = QStringLiteral("The length of a IBAN from %1 is %2 characters");
inline const QString kTextBicLength = QStringLiteral(
    "The BIC number is either 8 or 11 characters long. In case the last characters are 'XXX' they may be omited.");
inline const QString kTextBicStructureCorrect = QStringLiteral("The structure of the BIC is correct.");
inline const QString kTextBicIncorrect = QStringLiteral("The BIC does not seem to be correct.");
inline const QString kTextFieldRequired = QStringLiteral("This field is required for processing");

// Blanks anywhere are ignored: they are the groups of four the field shows.
// Nothing when the verdict stays as it was (a single character).
std::optional<TFieldVerdict> CheckIBAN(const QString& pText);
// On the text with its blanks.
TFieldVerdict CheckBIC(const QString& pText);
TFieldVerdict CheckDataFieldRequired(const QString& pText);

class TBaseValidationFrame : public TBaseFrame {
  Q_OBJECT

 public:
  explicit TBaseValidationFrame(QWidget* pParent = nullptr);

  // Validate handlers of TVantoValidationEdit (Sender is the edit).
  void doIBANValidate(QObject* Sender, int& State);
  void doBICValidate(QObject* Sender, int& State);
  void doDataFieldRequired(QObject* Sender, int& State);

  // Hooks pHandler to pEdit's validation.
  void HookValidation(TVantoValidationEdit* pEdit, void (TBaseValidationFrame::*pHandler)(QObject*, int&));

 protected:
  // Writes the verdict into the edit that sent it.
  static void Apply(QObject* pSender, const TFieldVerdict& pVerdict, int& pState);
};
