// The order half of THBCIBanking: payment files and balances sent as orders,
// and the evaluation of the bank's return values.

#include "core/banking/HBCIBanking.h"
#include "core/banking/HBCIDialog.h"

#include "common/support/Currency.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "platform/AtomicFile.h"
#include "platform/banking/BACDTAUSFile.h"
#include "platform/banking/BACDTAZVFile.h"
#include "platform/banking/BACSepaMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

using platform::banking::BACMessage;
using platform::banking::BACSegment;

namespace {

// Turns payment files and balance requests into one order segment each, sends it in a dialog of
// its own and reduces the bank's answer to a code and a text. The sending methods and the balance
// query share a path: check that the bank can be reached, pick a segment its parameters allow,
// fill it, then hand it to ExecuteInDialog. That method opens and ends the dialog and has the
// response evaluated. The evaluation looks at the return segment of the order's transaction first
// and falls back to the return values of the whole message.
const QString kCrLf = QStringLiteral("\r\n");
const QString kNoContact = QStringLiteral("There was no contact given");
const QString kNoAnswer = QStringLiteral("Keine Rückmeldung vom Kreditinstitut!");
const QString kMessageReturn = QStringLiteral("HIRMG");
const QString kSegmentReturn = QStringLiteral("HIRMS");
const QString kOrderingAccount = QStringLiteral("AuftraggeberKontoverbindung1");

QString exceptionText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString fileNotFound(const QString& fileName) { return QStringLiteral("File %1 was not found").arg(fileName); }

// The text names every segment code the caller would have accepted, not just the one that was
// tried.
QString notSupported(const QString& codes) {
  return QStringLiteral("Your bank does not support the requested action (%1)").arg(codes) + kCrLf +
         QStringLiteral("A synchronization of your online banking might solve this problem");
}

// Debug dumps lie beside the debug log, readable by the user only. They
// must never fail an order: a failed write only goes to the debug log.
void saveDebugFile(const QString& name, const QString& text) {
  const QString path = QDir(QFileInfo(DebugLogFileName()).absolutePath()).filePath(name);
  // The result is an error number with 0 for success; it ends here, so callers cannot tell whether
  // the dump was written.
  const int code = WriteDebugFile(path, text.toUtf8());
  if (code != 0) DebugLog(QStringLiteral("The debug file %1 could not be written (error %2)").arg(path).arg(code));
}

// A balance value as the bank sends it: decimal comma, or a point.
std::optional<Currency> balanceValue(QString text) {
  // At most one separator is accepted, since with two it would be unclear which one is decimal:
  // "1234,56" passes, "1.234,56" gives no value.
  if (text.count(QLatin1Char(',')) + text.count(QLatin1Char('.')) > 1) return std::nullopt;
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  // A value may end in its decimal comma: "100," has become "100." by now and is parsed as
  // "100.0".
  if (text.endsWith(QLatin1Char('.'))) text += QLatin1Char('0');
  return Currency::parse(text);
}

// Walks the same elements as CollectReturnValues, 2 to 100 and up to the first empty code, but
// without its exceptions. It therefore also finds the codes that are left out there.
bool holdsCode(const BACSegment& segment, int wanted) {
  for (int element = 2; element <= 100; ++element) {
    const QString code = segment.GetElement(element, 1);
    if (code.isEmpty()) return false;
    if (code.toInt() == wanted) return true;
  }
  return false;
}

}  // namespace

// The account's own entry wins and is used even without a contact; the bank's parameters are only
// searched after that. Counting down from 9 makes the highest version on offer win. Callers must
// treat -1 as "not allowed".
int THBCIBanking::GetSegmentVersion(const ContactPtr& contact, const AccountPtr& account,
                                    const QString& segmentCode) const {
  if (account) {
    if (const std::optional<int> version = account->ParameterVersion(segmentCode)) return *version;
  }
  if (!contact) return -1;
  const QString name = segmentCode.left(1) + QLatin1Char('I') + segmentCode.mid(2, 3) + QLatin1Char('S');
  for (int version = 9; version >= 1; --version) {
    if (contact->FindBankParameter(name, version) >= 0) return version;
  }
  // Nothing was listed under a numbered version. An entry listed under 0 still counts, and the
  // version then comes from the parameter segment itself.
  const int index = contact->FindBankParameter(name, 0);
  return index >= 0 ? contact->BankParameter(index)->Version() : -1;
}

// Passes no account, so only the bank's parameters decide. CreateSegment may later take another
// version from the account's entry for the same code.
bool THBCIBanking::SupportesTransactionSegment(const ContactPtr& contact, const QString& segmentCode) const {
  return GetSegmentVersion(contact, nullptr, segmentCode) > 0;
}

// The segment is made in the version found for this account and bank. An empty result is the
// normal answer for an order that is not allowed, so callers must test it before filling in
// elements.
THBCIBanking::SegmentPtr THBCIBanking::CreateSegment(const ContactPtr& contact, const AccountPtr& account,
                                                     const QString& segmentCode) {
  const int version = GetSegmentVersion(contact, account, segmentCode);
  if (version < 0) return {};
  return GetBanking().CreateSegment(segmentCode, version);
}

void THBCIBanking::SetOrderingAccount(const AccountPtr& account, const SegmentPtr& segment) {
  // Both checks come before the first element is set, so a segment is never left half filled
  // because an argument is missing.
  if (!account) throw EInvalidOperation(QStringLiteral("Account must be set"));
  if (!segment) throw EInvalidOperation(QStringLiteral("Segment must be set"));
  segment->SetElement(kOrderingAccount, QStringLiteral("Kontonummer1"), account->AccountNumber());
  segment->SetElement(kOrderingAccount, QStringLiteral("Unterkontomerkmal1"), account->SubAccountFeature());
  segment->SetElement(kOrderingAccount, QStringLiteral("Laenderkennzeichen1"), account->CountryCode());
  segment->SetElement(kOrderingAccount, QStringLiteral("Kreditinstitutcode1"), account->BankCode());
  // National account number and bank code are set in any case; IBAN and BIC are only added when
  // the account has them, so the two elements otherwise stay unset.
  if (account->IbanBicAvailable()) {
    segment->SetElement(kOrderingAccount, QStringLiteral("IBAN1"), account->IBAN());
    segment->SetElement(kOrderingAccount, QStringLiteral("BIC1"), account->BIC());
  }
}

bool THBCIBanking::SendDTA(const ContactPtr& contact, const AccountPtr& account, const QString& fileName,
                           QString& message, const QString& pin) {
  // The message is set to the reason of the next check before that check is made, so each early
  // return already carries the right text. The reachability check comes first, before the file is
  // touched.
  message = OnlineBankingUnavailableReason();
  if (!message.isEmpty()) return false;
  message = fileNotFound(fileName);
  if (!QFileInfo(fileName).isFile()) return false;
  message = kNoContact;
  if (!contact) return false;
  const auto file = platform::banking::CreateBACDTAUSFile();
  file->Load(fileName);
  const QStringList kinds = file->Kinds();
  if (kinds.contains(QLatin1String("GK")) && kinds.contains(QLatin1String("LK"))) {
    // Sent as one order, the debits would reach the bank inside a credit order.
    message = QStringLiteral("The file %1 holds credit transfers and debits; the bank takes them only as separate orders.")
                  .arg(fileName);
    return false;
  }
  QString code;
  // The kind of file decides the order: GK goes out as HKSUB, LK as HKSLA. There is no crossing
  // over: a GK file is refused when the bank only offers HKSLA.
  if (file->Kind() == QLatin1String("GK") && SupportesTransactionSegment(contact, QStringLiteral("HKSUB"))) {
    code = QStringLiteral("HKSUB");
  } else if (file->Kind() == QLatin1String("LK") && SupportesTransactionSegment(contact, QStringLiteral("HKSLA"))) {
    code = QStringLiteral("HKSLA");
  }
  // An empty segment covers both cases, no suitable code and no usable version, so one message
  // serves for both.
  const SegmentPtr segment = code.isEmpty() ? nullptr : CreateSegment(contact, account, code);
  if (!segment) {
    message = notSupported(QStringLiteral("HKSUB, HKSLA"));
    return false;
  }
  segment->SetElementBytes(QStringLiteral("DTADatensatz1"), 1, file->Data());
  // HKSUB gets the ordering account in every version, HKSLA only from version 5 on. An HKSLA of
  // version 4 goes out without it, and a missing account then raises nothing here.
  if (code == QLatin1String("HKSUB") || segment->Version() >= 5) SetOrderingAccount(account, segment);
  int resultCode = 0;
  return SendSegment(contact, segment, pin, resultCode, message);
}

bool THBCIBanking::SendDTAZV(const ContactPtr& contact, const AccountPtr& account, const QString& fileName,
                             QString& message, const QString& pin) {
  message = OnlineBankingUnavailableReason();
  if (!message.isEmpty()) return false;
  message = fileNotFound(fileName);
  if (!QFileInfo(fileName).isFile()) return false;
  message = kNoContact;
  if (!contact) return false;
  const auto file = platform::banking::CreateBACDTAZVFile();
  file->Load(fileName);
  QString code;
  // Unlike in SendDTA, the file's content plays no part in the choice: HKAUB is taken whenever the
  // bank lists it, HKSTP only as the substitute.
  if (SupportesTransactionSegment(contact, QStringLiteral("HKAUB"))) {
    code = QStringLiteral("HKAUB");
  } else if (SupportesTransactionSegment(contact, QStringLiteral("HKSTP"))) {
    code = QStringLiteral("HKSTP");
  }
  const SegmentPtr segment = code.isEmpty() ? nullptr : CreateSegment(contact, account, code);
  if (!segment) {
    message = notSupported(QStringLiteral("HKAUB, HKSTP"));
    return false;
  }
  segment->SetElementBytes(QStringLiteral("DTAZVDatensatz1"), 1, file->Data());
  // The counterpart of the rule in SendDTA: HKSTP always names the ordering account, HKAUB only
  // from version 5 on.
  if (code == QLatin1String("HKSTP") || segment->Version() >= 5) SetOrderingAccount(account, segment);
  int resultCode = 0;
  return SendSegment(contact, segment, pin, resultCode, message);
}

bool THBCIBanking::SendSepaFile(const ContactPtr& contact, const AccountPtr& account, const QString& fileName,
                                QString& message, const QString& pin) {
  message = OnlineBankingUnavailableReason();
  if (!message.isEmpty()) return false;
  message = fileNotFound(fileName);
  if (!QFileInfo(fileName).isFile()) return false;
  message = kNoContact;
  if (!contact) return false;
  const auto sepa = platform::banking::CreateBACSepaMessage();
  sepa->Load(fileName);
  // HKCCM is the only order tried for a SEPA file; there is no second code to fall back on.
  const SegmentPtr created = SupportesTransactionSegment(contact, QStringLiteral("HKCCM"))
                                 ? CreateSegment(contact, account, QStringLiteral("HKCCM"))
                                 : nullptr;
  if (!created) {
    message = notSupported(QStringLiteral("HKCCM"));
    return false;
  }
  // The order matters: the new segment is attached and given its ordering account before the
  // message is asked for its order segment. The remaining elements are set on the segment that
  // call returns, and that is the one sent.
  sepa->AttachSegment(created);
  SetOrderingAccount(account, created);
  const SegmentPtr segment = sepa->OrderSegment();
  // The descriptor and the control sum's path follow the file: an older one is sent as it was written.
  const platform::banking::SepaFormat& format = sepa->Format();
  segment->SetElement(QStringLiteral("SEPADescriptor1"), 1, format.descriptor);
  // The sum is read from the file instead of being added up here. The XML writes a decimal point
  // and the order a decimal comma, so "1234.56" is sent as "1234,56".
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1"),
                      sepa->XPathValue(format.ControlSumPath()).replace(QLatin1Char('.'), QLatin1Char(',')));
  // The account can be used without a check, because SetOrderingAccount has already raised if
  // there was none.
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Waehrung1"), account->Currency());
  // Written before the dialog starts, so this dump exists even when the order never reaches the
  // bank.
  if (DebugMode) saveDebugFile(QStringLiteral("HKCCMsegment.txt"), segment->ToText());
  int resultCode = 0;
  return SendSegment(contact, segment, pin, resultCode, message);
}

// For orders where only success, code and text matter; the response itself is dropped.
bool THBCIBanking::SendSegment(const ContactPtr& contact, const SegmentPtr& segment, const QString& pin, int& code,
                               QString& message) {
  ResponsePtr response;
  return ExecuteInDialog(contact, segment, pin, code, response, message);
}

// Only an evaluated response sets the code. On each earlier failure it keeps the caller's value,
// so callers start it at 0 and must go by the returned bool and the message.
bool THBCIBanking::ExecuteInDialog(const ContactPtr& contact, const SegmentPtr& segment, const QString& pin,
                                   int& code, ResponsePtr& response, QString& message) {
  response.reset();
  message = OnlineBankingUnavailableReason();
  if (!message.isEmpty()) return false;
  message = kNoContact;
  if (!contact) return false;
  try {
    THBCIDialog dialog(contact);
    // An empty PIN selects the variant that asks the user. False from either one means no dialog
    // came about, so there is nothing to end.
    if (!(pin.isEmpty() ? dialog.NewDialogUI() : dialog.NewDialog(pin))) {
      message = QStringLiteral("The dialog was aborted");
      if (!dialog.RefusalReason().isEmpty()) message += kCrLf + dialog.RefusalReason();
      return false;
    }
    dialog.BeginDialog();
    bool executed = true;
    // The order has a try block of its own so that EndDialog still runs when it fails. With the
    // outer handler alone, the open dialog would be skipped over and the message would speak of
    // authentication.
    try {
      response = dialog.ExecuteSegment(segment);
    } catch (const std::exception& error) {
      DebugLog(QStringLiteral("dialog.ExecuteSegment ") + exceptionText(error));
      message = exceptionText(error);
      executed = false;
    }
    dialog.EndDialog();
    if (!executed) return false;
    // No exception and yet no response: this is reported as a rejected TAN, apart from the
    // failures caught above.
    if (!response) {
      message = QStringLiteral("The given TAN seems to be invalid");
      return false;
    }
    if (DebugMode) {
      saveDebugFile(QStringLiteral("DialogresultSegment.txt"), response->ToText());
      saveDebugFile(QStringLiteral("SentSegment.txt"), segment->ToText());
    }
    ReportDialogResult(*response, segment, message, code);
    // 10 and 3060 give true, so an order with warnings counts as sent; 9000 and above give false,
    // with the bank's texts in the message.
    return code < kOrderFailedFrom;
  } catch (const std::exception& error) {
    // Whatever failed here (also a lost line), the user sees the reason.
    DebugLog(QStringLiteral("Authentication failed ") + exceptionText(error));
    message = QStringLiteral("Authentication failed") + kCrLf + exceptionText(error);
    return false;
  }
}

void THBCIBanking::ReportDialogResult(const BACMessage& response, const SegmentPtr& segment, QString& message,
                                      int& code) {
  EvaluateTransactionResult(response, segment, code, message);
  DebugLog(QStringLiteral("Report Result : ") + message + QStringLiteral(" with returnCode: ") + QString::number(code));
}

// Clears code and text first, because the collecting methods only raise the one and append to the
// other.
void THBCIBanking::EvaluateTransactionResult(const BACMessage& response, const SegmentPtr& segment, int& code,
                                             QString& text) {
  code = 0;
  text.clear();
  const auto& transactions = response.Transactions();
  const platform::banking::BACTransaction* transaction = nullptr;
  for (const auto& candidate : transactions) {
    // Compares pointers, not contents: the caller must pass the very segment object that was sent.
    // If none matches, the first transaction is evaluated instead.
    if (candidate.orderSegment == segment) {
      transaction = &candidate;
      break;
    }
  }
  if (!transaction && !transactions.isEmpty()) transaction = &transactions.first();

  if (!transaction) {
    // The bank did not answer the order itself: it cannot count as done.
    CollectMessageReturnValues(response, 0, code, text);
    // Set after the collecting, which gives 10 for a message the bank merely accepted; the order
    // would then pass as done although nothing answered it.
    code = kOrderFailed;
    if (text.isEmpty()) text = kNoAnswer;
    return;
  }
  if (transaction->returnSegment) {
    QString continuation;
    // When the answer brings data, only texts of codes from 3000 on are collected, so plain
    // confirmations do not mix with the data. Without data those confirmations are all there is to
    // show, so the threshold is 0.
    CollectReturnValues(*transaction->returnSegment, transaction->dataSegments.isEmpty() ? 0 : 3000, continuation,
                        code, text);
    // Reduces the highest collected code to one of three results: 9010 becomes 9050, 3010 becomes
    // 3060 and 20 becomes 10.
    code = code >= kOrderFailedFrom ? kOrderFailed : code >= 3000 ? kOrderDoneWithWarnings : kOrderDone;
    return;
  }
  // The transaction has no return segment of its own, so the message level decides. The code is
  // not reduced to the three results here and may be, say, 20 or 9010.
  CollectMessageReturnValues(response, 0, code, text);
}

// Adds to what code and text already hold, so several segments can be collected in a row. With
// threshold 3000 and the codes 0020, 3010 and 3060, only the text of 3010 is appended and the code
// becomes 3010.
void THBCIBanking::CollectReturnValues(const BACSegment& segment, int threshold, QString& continuation, int& code,
                                       QString& text) {
  const bool refersToOrder = segment.Code() == kSegmentReturn && segment.Reference() != 0;
  for (int element = 2; element <= 100; ++element) {
    const QString valueCode = segment.GetElement(element, 1);
    if (valueCode.isEmpty()) break;
    const int value = valueCode.toInt();
    const QString parameter = segment.GetElement(element, 4);
    // A continuation point is no message for the user: such a 3040 adds no text and does not raise
    // the code. Without a parameter, or in a segment that refers to no order, it is treated like
    // any other value.
    if (refersToOrder && value == 3040 && !parameter.isEmpty()) {
      continuation = parameter;
      continue;
    }
    if (value >= threshold && value != 3060 && value != 9050) {
      AppendWithSpace(text, segment.GetElement(element, 3));
      if (value > code) code = value;
    }
  }
}

// Only the return segment of the whole message sets the code. The return segments of the single
// parts are gone through afterwards and add their texts.
void THBCIBanking::CollectMessageReturnValues(const BACMessage& response, int threshold, int& code, QString& text) {
  QString continuation;
  if (const auto& messageReturn = response.ReturnSegment()) {
    CollectReturnValues(*messageReturn, threshold, continuation, code, text);
    // 9050 ("partly failed") is left out of the collected codes; the order
    // must still not count as done.
    if (holdsCode(*messageReturn, 9050) && code < kOrderFailedFrom) code = kOrderFailedFrom;
  } else {
    text = kNoAnswer;
    // An answer without a message return segment is a failure: the code is raised to 9000, the
    // lowest that counts as one, while a higher code stays.
    if (code < kOrderFailedFrom) code = kOrderFailedFrom;
  }
  // Nothing at or above the threshold raised the code, so the message counts as accepted. This
  // must follow the failure checks above, which would otherwise be judging the 10.
  if (code == 0) code = kOrderDone;

  // Takes the codes of the following segments and is then dropped, so that they cannot change the
  // result already settled.
  int untouched = 0;
  const auto collect = [&](const std::shared_ptr<BACSegment>& segment) {
    if (segment) CollectReturnValues(*segment, threshold, continuation, untouched, text);
  };
  for (const auto& item : response.Items()) {
    collect(item.sent);
    collect(item.answer);
  }
  for (const auto& transaction : response.Transactions()) collect(transaction.returnSegment);
  for (const auto& segment : response.Segments()) {
    if (segment->Code() == kSegmentReturn) collect(segment);
  }
}

void THBCIBanking::AppendWithSpace(QString& text, const QString& addition) {
  if (addition.isEmpty()) return;
  if (!text.isEmpty()) text += QLatin1Char(' ');
  text += addition;
}

// Drops the success flag: the caller cannot tell a balance from a failure text by the result
// alone.
QString THBCIBanking::GetAccountBalance(const ContactPtr& contact, const AccountPtr& account, const QString& pin) {
  bool success = false;
  return GetAccountBalance(contact, account, pin, success);
}

// Success is set at the very end, so every early return reports failure, with the reason as the
// text. Once a segment has been made, a missing account raises EInvalidOperation.
QString THBCIBanking::GetAccountBalance(const ContactPtr& contact, const AccountPtr& account, const QString& pin,
                                        bool& success) {
  success = false;
  QString text = OnlineBankingUnavailableReason();
  if (!text.isEmpty()) return text;
  const SegmentPtr segment = CreateSegment(contact, account, QStringLiteral("HKSAL"));
  // The text is still empty here, which is how callers see that no balance is offered.
  if (!segment) return text;
  SetOrderingAccount(account, segment);
  segment->SetElement(QStringLiteral("Kontowaehrung1"), 1, account->Currency());
  segment->SetElement(QStringLiteral("AlleKonten1"), 1, QStringLiteral("N"));

  int code = 0;
  ResponsePtr response;
  if (!ExecuteInDialog(contact, segment, pin, code, response, text)) return text;
  if (response && !response->Transactions().isEmpty()) {
    const QLocale locale;
    QStringList lines;
    // What the evaluation of the return values left in the text becomes the first line, ahead of
    // the balances.
    if (!text.isEmpty()) lines.append(text);
    for (const auto& data : response->Transactions().first().dataSegments) {
      const QString valueText = data->GetElement(QStringLiteral("SaldoGebucht1"), QStringLiteral("Wert1"));
      const std::optional<Currency> value = balanceValue(valueText);
      // One unreadable value gives up the whole result: the lines gathered so far are dropped and
      // success stays false.
      if (!value) return QStringLiteral("Invalid balance value '%1'").arg(valueText);
      // The amount comes without a sign; the separate mark gives it. Only "C" is a credit, so any
      // other mark, even an empty one, is shown as a debit: 12,50 without "C" gets a minus in
      // front.
      const bool credit = data->GetElement(QStringLiteral("SaldoGebucht1"), QStringLiteral("SollHabenKennzeichen1")) ==
                          QLatin1String("C");
      const QString shown = value->format(locale, 2, false);
      // A debit balance that rounds to nothing is shown without a sign.
      const bool debit = !credit && shown != Currency().format(locale, 2, false);
      lines.append((debit ? QStringLiteral("-") : QString()) + shown);
    }
    text = lines.join(kCrLf);
  }
  success = true;
  return text;
}
