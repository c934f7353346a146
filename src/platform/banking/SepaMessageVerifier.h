#pragma once
// Checks a SEPA credit-transfer message against the rules a bank applies: the
// elements the schema requires, counts and control sums of the message and of
// each payment block, lengths, patterns, currency and amount range, and
// beyond the schema the IBAN check digits and the SEPA character set
// (A-Z, a-z, 0-9, blank and / - ? : ( ) . , ' +).

#include "platform/banking/SepaMessageWriter.h"
#include "platform/banking/SepaXmlTree.h"

#include <QStringList>

namespace platform::banking {

// One German line per broken rule, each naming the part it concerns; empty
// when the message is valid. `message` is the element below Document
// (CstmrCdtTrfInitn, or pain.001.001.02 of the older format).
QStringList verifySepaMessage(const SepaXmlElement& message, const SepaFormat& format);
// The same lines for the message these parts make, without writing it: a
// large message is checked one payment after the other.
QStringList verifySepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                              const std::vector<SepaCreditTransfer>& transfers);

// True when the IBAN's check digits are right (ISO 13616, modulo 97 gives 1).
bool sepaIbanCheckDigitsValid(const QString& iban);

}  // namespace platform::banking
