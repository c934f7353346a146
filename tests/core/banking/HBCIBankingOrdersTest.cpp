/*
 * These tests send payment files and balance queries through THBCIBanking to a scripted bank and
 * check what reached it and what the user is told. The fixture writes a contact into a temporary
 * store, synchronises it so that it knows the bank's parameters and one account, and hands it to
 * the test. An order then goes from the file to a segment, into a dialog with the bank and back as
 * a code and a text. The bank object records what it is sent and is shared by the cases of a
 * table, so its records are cleared between them. DebugMode and the default locale are global and
 * are put back after use.
 */
#include "core/banking/HBCIBanking.h"

#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "core/banking/BankingTestSupport.h"
#include "core/banking/TemporaryPaymentFile.h"
#include "platform/banking/BACDialog.h"
#include "platform/banking/BACSepaMessage.h"
#include "platform/banking/BankingError.h"
#include "support/ScriptedPinPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using platform::banking::AccountRecord;
using platform::banking::BACMessage;
using platform::banking::BACSegment;
using platform::banking::BankParameter;
using platform::banking::EBankingError;
using platform::banking::NoBankConnection;
using testsupport::balanceSegment;
using testsupport::returnSegment;
using testsupport::ReturnValue;
using testsupport::ScriptedBankConnection;

// The bank's answer names the order it belongs to by this segment number, so scripted return
// segments use it as their reference.
constexpr int kOrder = platform::banking::BACDialog::kOrderSegmentNumber;
// The last tests search files, log and messages for this very text, so it must not occur in them
// for another reason.
const QString kPin = QStringLiteral("4711-GEHEIM");

// The check is an EXPECT because ASSERT needs a function without a return value. If the file is
// missing, the test goes on with empty bytes and is marked as failed.
QByteArray golden(const char* name) {
  QFile file(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/golden/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// A file that cannot be opened reads as empty. A check that some text is absent therefore also
// passes for a missing file, so its existence has to be tested separately.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper but not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A SEPA file with one transfer of 1234.56; without its control sum when asked.
QByteArray sepaFile(bool withControlSum = true) {
  auto message = platform::banking::CreateBACSepaMessage();
  message->SetDebtorAccount({QStringLiteral("Müller GmbH"), QStringLiteral("DE89370400440532013000"), QStringLiteral("COBADEFFXXX")});
  // The amount has four implied decimals: 12345600 stands for 1234.56, the sum that appears in the
  // file.
  message->AddCreditTransfer({{QStringLiteral("Meier"), QStringLiteral("DE02120300000000202051"), QStringLiteral("BYLADEM1001")},
                              12345600, QStringLiteral("EUR"), QStringLiteral("Rechnung 1"), {}});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(path);
  // The bytes are read before the function returns, because the temporary folder disappears with
  // it.
  QByteArray bytes = readAll(path);
  // The replacement needs the sum in exactly this spelling; with any other, the file would
  // silently keep its control sum.
  if (!withControlSum) bytes.replace("<CtrlSum>1234.56</CtrlSum>", "");
  return bytes;
}

// A parameter has two versions: the one it is listed under and the one of its segment. They are
// equal unless the third argument is given: ("HISALS", 0, 8) is listed under 0 with a segment of
// version 8.
BankParameter parameter(const QString& name, int listedVersion, int segmentVersion = -1) {
  return {listedVersion, BACSegment(name, segmentVersion < 0 ? listedVersion : segmentVersion)};
}

// Every business transaction under version 5, the balance too.
QList<BankParameter> allParameters(int version = 5) {
  QList<BankParameter> list;
  for (const char* name : {"HISUBS", "HISLAS", "HIAUBS", "HISTPS", "HICCMS", "HISALS"})
    list.append(parameter(QString::fromLatin1(name), version));
  return list;
}

// A plain success: one return segment for the whole message, with reference 0, and one for the
// order. The order's own text wins, so the user sees "Auftrag ausgeführt." and the code is 10.
// Further segments, such as balances, follow the two.
ScriptedBankConnection::Answer done(QList<BACSegment> data = {}) {
  QList<BACSegment> segments{returnSegment(QStringLiteral("HIRMG"), 0, {{"0010", "Nachricht entgegengenommen.", ""}}),
                             returnSegment(QStringLiteral("HIRMS"), kOrder, {{"0020", "Auftrag ausgeführt.", ""}})};
  segments += data;
  return {segments, {}, {}};
}

class HBCIBankingOrders : public ::testing::Test {
 protected:
  HBCIBankingOrders() {
    THBCIBankingSetup setup = temp.setup();
    setup.pinPrompter = prompter;
    banking = std::make_unique<THBCIBanking>(setup);
    // The five payment orders succeed unless a test replaces the answer. HKSAL has none here, so a
    // balance test sets its own.
    for (const char* code : {"HKSUB", "HKSLA", "HKAUB", "HKSTP", "HKCCM"}) bank->answers[QString::fromLatin1(code)] = done();
  }

  // A synchronised contact with one account (EUR, IBAN and BIC from the bank
  // unless told otherwise), read back from the program's own store.
  THBCIBanking::ContactPtr contactWith(const QList<BankParameter>& parameters, QMap<QString, int> accountVersions = {},
                                       bool ibanBic = true, const char* customerId = "") {
    // The contact is written through the helper's store and found again by its ID in the banking
    // object's store. The search is needed because earlier calls in the same test leave their
    // contacts there.
    const QString id =
        temp.addContact({{"Contact", "Girokonto"}, {"BankCode", "37040044"}, {"UserID", "kunde1"}, {"CustomerID", customerId}})
            ->ID();
    AccountRecord account;
    account.accountNumber = QStringLiteral("532013000");
    account.subAccountFeature = QStringLiteral("01");
    account.countryCode = QStringLiteral("280");
    account.bankCode = QStringLiteral("37040044");
    account.currency = QStringLiteral("EUR");
    account.iban = QStringLiteral("DE89370400440532013000");
    account.bic = ibanBic ? QStringLiteral("COBADEFFXXX") : QString();
    // An account can carry its own version per order code; the test of versions uses this to
    // overrule the general parameters.
    account.parameterVersions = accountVersions;
    // This is the reply to the synchronisation, with what the bank offers and the one account. It
    // is separate from answers, which holds the replies to orders by code.
    bank->answer = {parameters, {account}};
    const auto contacts = banking->CreateContactStore();
    THBCIBanking::ContactPtr contact;
    for (int i = 0; i < contacts->Count(); ++i) {
      if (contacts->Item(i)->ID() == id) contact = contacts->Item(i);
    }
    // Synchronize stores the parameters in the contact; without it the contact would not know
    // which orders the bank takes. 0 means success.
    EXPECT_EQ(contact->Synchronize(), 0);
    bank->asked.clear();
    return contact;
  }

  static THBCIBanking::AccountPtr accountOf(const THBCIBanking::ContactPtr& contact) { return contact->Account(0); }

  QStringList receivedCodes() const {
    QStringList codes;
    for (const BACSegment& segment : bank->received) codes << segment.Code();
    return codes;
  }

  bankingtest::TemporaryBanking temp;
  // These members are initialised in the order they are declared, so temp has to stand above bank.
  // Both pointers lead to one object, the one that setup() passes on.
  std::shared_ptr<ScriptedBankConnection> bank = temp.bank;
  std::shared_ptr<testsupport::ScriptedPinPrompter> prompter = std::make_shared<testsupport::ScriptedPinPrompter>(kPin);
  std::unique_ptr<THBCIBanking> banking;
};

enum class Sender { DTA, DTAZV, Sepa };

// One entry for the three senders lets a table choose the kind of file. The return after the
// switch is there for a value outside the enum.
bool send(THBCIBanking& banking, Sender sender, const THBCIBanking::ContactPtr& contact,
          const THBCIBanking::AccountPtr& account, const QString& path, QString& message, const QString& pin = kPin) {
  switch (sender) {
    case Sender::DTA: return banking.SendDTA(contact, account, path, message, pin);
    case Sender::DTAZV: return banking.SendDTAZV(contact, account, path, message, pin);
    case Sender::Sepa: return banking.SendSepaFile(contact, account, path, message, pin);
  }
  return false;
}

TEST_F(HBCIBankingOrders, TheOrderSegmentFollowsTheFileAndWhatTheBankOffers) {
  // The placeholder is filled with the order codes that were tried, so a refusal names both when
  // there was a choice.
  const QString unsupported = QStringLiteral(
      "Your bank does not support the requested action (%1)\r\nA synchronization of your online banking might solve this problem");
  struct Case {
    const char* name;
    Sender sender;
    QByteArray file;
    QStringList offered;
    QString sent;  // "" when nothing may reach the bank
    QString message;
  };
  // An offer HIxxxS allows the order HKxxx, for example HISUBS allows HKSUB. For a DTA file the
  // content picks between HKSUB and HKSLA, so a debit file is refused by a bank that offers
  // credits alone, and a mixed file is refused even when both are offered. For DTAZV, HKAUB comes
  // before HKSTP, which serves when HKAUB is not offered.
  const Case cases[] = {
      {"credits", Sender::DTA, golden("DTAUS0.TXT"), {"HISUBS", "HISLAS"}, "HKSUB", "Auftrag ausgeführt."},
      {"debits", Sender::DTA, golden("LASTSCHR.TXT"), {"HISUBS", "HISLAS"}, "HKSLA", "Auftrag ausgeführt."},
      {"debits, credits only", Sender::DTA, golden("LASTSCHR.TXT"), {"HISUBS"}, "", unsupported.arg("HKSUB, HKSLA")},
      {"credits and debits", Sender::DTA, golden("DTAUS0.TXT") + golden("LASTSCHR.TXT"), {"HISUBS", "HISLAS"}, "",
       "The file %1 holds credit transfers and debits; the bank takes them only as separate orders."},
      {"DTAZV, both", Sender::DTAZV, golden("DTAZV"), {"HIAUBS", "HISTPS"}, "HKAUB", "Auftrag ausgeführt."},
      {"DTAZV, HKSTP", Sender::DTAZV, golden("DTAZV"), {"HISTPS"}, "HKSTP", "Auftrag ausgeführt."},
      {"DTAZV, neither", Sender::DTAZV, golden("DTAZV"), {"HISUBS"}, "", unsupported.arg("HKAUB, HKSTP")},
      {"SEPA", Sender::Sepa, sepaFile(), {"HICCMS"}, "HKCCM", "Auftrag ausgeführt."},
      {"SEPA, no HKCCM", Sender::Sepa, sepaFile(), {"HISUBS"}, "", unsupported.arg("HKCCM")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<BankParameter> parameters;
    for (const QString& name : c.offered) parameters << parameter(name, 4);
    const auto contact = contactWith(parameters);
    // The bank is the same object in each case, so old orders and dialogs have to go before the
    // next one is counted.
    bank->received.clear();
    bank->begins.clear();
    QString message, path;
    bool sent = false;
    {
      // The payment file lives as long as this block. The checks that file and folder are gone
      // have to stand after it, which is why path is declared outside.
      TTemporaryPaymentFile file(QStringLiteral("payment.txt"));
      path = file.FilePath();
      writeAll(path, c.file);
      sent = send(*banking, c.sender, contact, accountOf(contact), path, message);
    }
    EXPECT_EQ(sent, !c.sent.isEmpty());
    // The message about mixed files needs the path, which is known only once the temporary file
    // exists. The other messages have no placeholder left and are compared as they are.
    EXPECT_EQ(message, c.message.contains(QLatin1String("%1")) ? c.message.arg(path) : c.message);
    EXPECT_EQ(receivedCodes(), c.sent.isEmpty() ? QStringList() : QStringList{c.sent});
    // A refused order is turned down before a dialog starts, so the bank has seen no begin either.
    if (c.sent.isEmpty()) {
      EXPECT_TRUE(bank->begins.isEmpty()) << "no dialog";
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
  }
}

TEST_F(HBCIBankingOrders, TheVersionComesFromTheAccountThenTheHighestListedThenVersionZero) {
  struct Case {
    const char* name;
    QString code;
    QList<BankParameter> parameters;
    QMap<QString, int> accountVersions;
    bool withAccount;
    int expected;
  };
  // The account's own entry 3 beats the listed 7, but without an account 7 is used. Of 4, 6 and an
  // entry under 0, the highest listed one, 6, wins although the segment under 0 has version 8.
  // When nothing but an entry under 0 exists, its segment's version counts, here 2. With no entry
  // the result is -1.
  const Case cases[] = {
      {"account entry first", "HKSAL", {parameter("HISALS", 7)}, {{"HKSAL", 3}}, true, 3},
      {"no account given", "HKSAL", {parameter("HISALS", 7)}, {{"HKSAL", 3}}, false, 7},
      {"highest listed", "HKSAL", {parameter("HISALS", 4), parameter("HISALS", 6), parameter("HISALS", 0, 8)}, {}, true, 6},
      {"only under 0", "HKCCM", {parameter("HICCMS", 0, 2)}, {}, true, 2},
      {"none", "HKCCM", {parameter("HISALS", 5)}, {}, true, -1},
      {"HKSUB", "HKSUB", {parameter("HISUBS", 9)}, {}, true, 9},
      {"HKSLA", "HKSLA", {parameter("HISLAS", 1)}, {}, true, 1},
      {"HKAUB", "HKAUB", {parameter("HIAUBS", 5)}, {}, true, 5},
      {"HKSTP", "HKSTP", {parameter("HISTPS", 2)}, {}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contact = contactWith(c.parameters, c.accountVersions);
    const auto account = c.withAccount ? accountOf(contact) : nullptr;
    EXPECT_EQ(banking->GetSegmentVersion(contact, account, c.code), c.expected);
    const auto segment = banking->CreateSegment(contact, account, c.code);
    // An order the bank does not offer gives no segment at all, which is written here as -1 to
    // compare with the version.
    EXPECT_EQ(segment ? segment->Version() : -1, c.expected);
    if (segment) {
      EXPECT_EQ(segment->Code(), c.code);
    }
  }
  // Listed under 0 and with a segment of version 0 there is no usable version, so the order counts
  // as not supported.
  EXPECT_FALSE(banking->SupportesTransactionSegment(contactWith({parameter("HICCMS", 0, 0)}), QStringLiteral("HKCCM")));
}

TEST_F(HBCIBankingOrders, TheOrderingAccountIsWrittenWhereTheOrderTakesIt) {
  struct Case {
    const char* name;
    Sender sender;
    QByteArray file;
    QString offered;
    int version;
    bool withAccount;
  };
  // HKSUB and HKSTP carry the account in version 4, while HKSLA and HKAUB have it in version 5 but
  // not in 4. For those two at version 4 the element stays empty and the order is still sent.
  const Case cases[] = {
      {"HKSUB 4", Sender::DTA, golden("DTAUS0.TXT"), "HISUBS", 4, true},
      {"HKSLA 4", Sender::DTA, golden("LASTSCHR.TXT"), "HISLAS", 4, false},
      {"HKSLA 5", Sender::DTA, golden("LASTSCHR.TXT"), "HISLAS", 5, true},
      {"HKSTP 4", Sender::DTAZV, golden("DTAZV"), "HISTPS", 4, true},
      {"HKAUB 4", Sender::DTAZV, golden("DTAZV"), "HIAUBS", 4, false},
      {"HKAUB 5", Sender::DTAZV, golden("DTAZV"), "HIAUBS", 5, true},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contact = contactWith({parameter(c.offered, c.version)});
    bank->received.clear();
    const QString path = dir.filePath(QStringLiteral("order"));
    writeAll(path, c.file);
    QString message;
    EXPECT_TRUE(send(*banking, c.sender, contact, accountOf(contact), path, message)) << message.toStdString();
    ASSERT_EQ(bank->received.size(), 1);
    const BACSegment& sent = bank->received.first();
    EXPECT_EQ(sent.Version(), c.version);
    // The file travels inside the segment byte for byte, compared as bytes so that no text
    // conversion can hide a change.
    EXPECT_EQ(sent.GetElementBytes(c.sender == Sender::DTA ? QStringLiteral("DTADatensatz1") : QStringLiteral("DTAZVDatensatz1"), 1),
              c.file);
    EXPECT_EQ(sent.GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kontonummer1")),
              c.withAccount ? QStringLiteral("532013000") : QString());
  }
}

TEST_F(HBCIBankingOrders, TheOrderingAccountCarriesIbanAndBicOnlyWhenTheBankGaveThem) {
  for (const bool ibanBic : {true, false}) {
    SCOPED_TRACE(ibanBic);
    const auto account = accountOf(contactWith({}, {}, ibanBic));
    // The segment is built by hand, so the contact needs no parameters and the bank no offer for
    // HKSUB.
    const auto segment = std::make_shared<BACSegment>(QStringLiteral("HKSUB"), 5);
    THBCIBanking::SetOrderingAccount(account, segment);
    const auto element = [&](const char* name) {
      return segment->GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QString::fromLatin1(name));
    };
    EXPECT_EQ(element("Kontonummer1"), QStringLiteral("532013000"));
    EXPECT_EQ(element("Unterkontomerkmal1"), QStringLiteral("01"));
    EXPECT_EQ(element("Laenderkennzeichen1"), QStringLiteral("280"));
    EXPECT_EQ(element("Kreditinstitutcode1"), QStringLiteral("37040044"));
    // IBAN and BIC go together: the account has an IBAN in both runs, but without a BIC neither is
    // written. The national account data is written either way.
    EXPECT_EQ(element("IBAN1"), ibanBic ? QStringLiteral("DE89370400440532013000") : QString());
    EXPECT_EQ(element("BIC1"), ibanBic ? QStringLiteral("COBADEFFXXX") : QString());
  }
  const auto account = accountOf(contactWith({}));
  // The helper returns the text of an EInvalidOperation or a fixed text when nothing was thrown.
  // An exception of another type leaves it and fails the test.
  const auto failure = [](const auto& call) {
    try {
      call();
    } catch (const EInvalidOperation& error) {
      return error.Message();
    }
    return QStringLiteral("no exception");
  };
  EXPECT_EQ(failure([&] { THBCIBanking::SetOrderingAccount(nullptr, std::make_shared<BACSegment>(QStringLiteral("HKSUB"), 5)); }),
            QStringLiteral("Account must be set"));
  EXPECT_EQ(failure([&] { THBCIBanking::SetOrderingAccount(account, nullptr); }), QStringLiteral("Segment must be set"));
}

TEST_F(HBCIBankingOrders, TheSepaOrderCarriesDescriptorControlSumAndCurrency) {
  QTemporaryDir dir;
  for (const bool withControlSum : {true, false}) {
    SCOPED_TRACE(withControlSum);
    const auto contact = contactWith({parameter("HICCMS", 1)});
    bank->received.clear();
    const QString path = dir.filePath(QStringLiteral("sepa.xml"));
    writeAll(path, sepaFile(withControlSum));
    QString message;
    EXPECT_TRUE(banking->SendSepaFile(contact, accountOf(contact), path, message, kPin));
    ASSERT_EQ(bank->received.size(), 1);
    const BACSegment& sent = bank->received.first();
    // The descriptor is the namespace of the file being sent, not a fixed value; an older file
    // gives another one in the test after this.
    EXPECT_EQ(sent.GetElement(QStringLiteral("SEPADescriptor1"), 1),
              QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"));
    // The sum is taken from the file and written with a decimal comma: 1234.56 becomes "1234,56".
    // If the file has no control sum, the value stays empty and the order still goes out, with its
    // currency.
    EXPECT_EQ(sent.GetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1")),
              withControlSum ? QStringLiteral("1234,56") : QString());
    EXPECT_EQ(sent.GetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Waehrung1")), QStringLiteral("EUR"));
    EXPECT_EQ(sent.GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("IBAN1")),
              QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(sent.GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readAll(path));
  }
}

TEST_F(HBCIBankingOrders, AnOlderSepaFileIsSentUnderItsOwnDescriptorWithItsControlSum) {
  const auto contact = contactWith({parameter("HICCMS", 1)});
  const QString older = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/Sepa-sepade-pain.001.001.02.xml");
  QString message;
  EXPECT_TRUE(banking->SendSepaFile(contact, accountOf(contact), older, message, kPin));
  ASSERT_EQ(bank->received.size(), 1);
  const BACSegment& sent = bank->received.first();
  // This older format is named by its schema file and not by a URN, and the control sum of the
  // file is still found.
  EXPECT_EQ(sent.GetElement(QStringLiteral("SEPADescriptor1"), 1), QStringLiteral("sepade.pain.001.001.02.xsd"));
  EXPECT_EQ(sent.GetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1")), QStringLiteral("99,99"));
  EXPECT_EQ(sent.GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readAll(older));
}

TEST_F(HBCIBankingOrders, TheBanksReturnValuesGiveOneCodeAndOneText) {
  const auto hirmg = [](QList<ReturnValue> values) { return returnSegment(QStringLiteral("HIRMG"), 0, values); };
  const auto hirms = [](QList<ReturnValue> values, int reference = kOrder) {
    return returnSegment(QStringLiteral("HIRMS"), reference, values);
  };
  // A data segment makes the answer contain a transaction even when no return segment refers to
  // the order. The cases with and without it tell these two situations apart.
  const BACSegment data = balanceSegment(kOrder, QStringLiteral("C"), QStringLiteral("1,00"));
  // This segment goes out beside the order in one case, so that the order is not the only one the
  // answer can refer to.
  const BACSegment tan(QStringLiteral("HKTAN"), 6);
  // This text stands in when the bank sent no text to show, but not in every such case: a return
  // segment that holds nothing but 9050 gives an empty text.
  const QString noAnswer = QStringLiteral("Keine Rückmeldung vom Kreditinstitut!");
  struct Case {
    const char* name;
    // The order of segments and of values inside them matters, as texts are joined with one blank
    // in the order they come.
    QList<BACSegment> answer;
    QList<BACSegment> sentWithOrder;
    bool success;
    // Codes on the order are reduced: 0020 gives 10, 3010 gives 3060 and 9210 gives 9050. A code
    // on the message may stay as it is, such as 3076. In this table 9000 and 9050 mean failure,
    // and the others success.
    int code;
    QString text;
  };
  // With data present a warning shows its own text; without data the texts before it are kept.
  // 3040 with a parameter on the order adds neither text nor code, but without one it counts as a
  // warning. A value with an empty code ends the reading, so the 9210 after it is not seen.
  // Without a return segment for the order the texts of the others are joined. An answer with no
  // transaction at all fails with 9050, even when the message itself was accepted.
  const Case cases[] = {
      {"warning with data", {hirms({{"0020", "Ausgeführt.", ""}, {"3010", "Keine Umsätze.", ""}}), data}, {}, true, 3060,
       "Keine Umsätze."},
      {"warning without data", {hirms({{"0020", "Ausgeführt.", ""}, {"3010", "Keine Umsätze.", ""}})}, {}, true, 3060,
       "Ausgeführt. Keine Umsätze."},
      {"9050 and 3060 stay out", {hirms({{"0020", "A.", ""}, {"9050", "Teilweise.", ""}, {"3060", "Hinweise.", ""}})}, {},
       true, 10, "A."},
      {"error", {hirms({{"0020", "A.", ""}, {"9210", "Abgelehnt.", ""}})}, {}, false, 9050, "A. Abgelehnt."},
      {"continuation", {hirms({{"3040", "Weitere Daten.", "X-17"}, {"0020", "A.", ""}})}, {}, true, 10, "A."},
      {"3040 without parameter", {hirms({{"3040", "Weitere Daten.", ""}})}, {}, true, 3060, "Weitere Daten."},
      {"3040 with reference 0", {data, hirmg({{"0010", "G.", ""}}), hirms({{"3040", "Weitere.", "X"}}, 0)}, {}, true, 10,
       "G. Weitere."},
      {"3040 in HIRMG", {data, hirmg({{"3040", "Weitere.", "X"}})}, {}, true, 3040, "Weitere."},
      {"empty code stops", {hirms({{"0020", "A.", ""}, {"", "B.", ""}, {"9210", "C.", ""}})}, {}, true, 10, "A."},
      {"empty texts add no blank", {hirms({{"0020", "", ""}, {"3010", "B.", ""}, {"0020", "", ""}})}, {}, true, 3060, "B."},
      {"no transaction return segment",
       {hirmg({{"0010", "G.", ""}}), data, hirms({{"3920", "T.", ""}}, kOrder + 1), hirms({{"0020", "Z.", ""}}, 9)},
       {tan}, true, 10, "G. T. T. Z."},
      {"unmapped code", {hirmg({{"3076", "Keine starke Authentifizierung.", ""}}), data}, {}, true, 3076,
       "Keine starke Authentifizierung."},
      {"code 0 becomes 10", {hirmg({{"3060", "Hinweise.", ""}}), data}, {}, true, 10, ""},
      {"no return segment anywhere", {data}, {}, false, 9000, noAnswer},
      {"only 9050 in HIRMG", {hirmg({{"9050", "Teilweise fehlerhaft.", ""}}), data}, {}, false, 9000, ""},
      {"no transaction", {hirmg({{"0010", "Entgegengenommen.", ""}})}, {}, false, 9050, "Entgegengenommen."},
      {"no transaction, no text", {hirmg({})}, {}, false, 9050, noAnswer},
  };
  // One contact serves all cases, because just the bank's answer changes from one to the next.
  const auto contact = contactWith(allParameters());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second part holds segments sent together with the order; most cases leave it empty.
    bank->answers[QStringLiteral("HKSAL")] = {c.answer, c.sentWithOrder, {}};
    const auto segment = banking->CreateSegment(contact, accountOf(contact), QStringLiteral("HKSAL"));
    int code = 0;
    QString message;
    THBCIBanking::ResponsePtr response;
    EXPECT_EQ(banking->ExecuteInDialog(contact, segment, kPin, code, response, message), c.success);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.text);
  }
}

TEST_F(HBCIBankingOrders, TheTransactionOfTheSentSegmentIsEvaluatedElseTheFirst) {
  // The two segments agree in code, version and number, so only the identity of the object can
  // tell them apart. The response belongs to the second.
  const auto sent = std::make_shared<BACSegment>(QStringLiteral("HKSUB"), 5, kOrder);
  const auto other = std::make_shared<BACSegment>(QStringLiteral("HKSUB"), 5, kOrder);
  const BACMessage response(other, {}, {returnSegment(QStringLiteral("HIRMS"), kOrder, {{"9210", "Abgelehnt.", ""}})});
  for (const auto& segment : {sent, other}) {
    int code = 0;
    QString text;
    // For the segment that is not in the response, the first transaction is evaluated; for the one
    // that is, its own. Both ways end at the same refusal, 9210, given as 9050.
    THBCIBanking::EvaluateTransactionResult(response, segment, code, text);
    EXPECT_EQ(code, 9050);
    EXPECT_EQ(text, QStringLiteral("Abgelehnt."));
  }
}

TEST_F(HBCIBankingOrders, EveryDialogPathEndsWithAMessageAndTheFileGone) {
  const QString refused = QStringLiteral("The dialog was aborted");
  struct Case {
    const char* name;
    // The script changes the bank or the PIN prompter just before the send, after both have been
    // reset.
    std::function<void(ScriptedBankConnection&, testsupport::ScriptedPinPrompter&)> script;
    QString pin;
    const char* customerId;
    bool success;
    QString message;
    // The dialog begins under the customer ID when the contact has one, and under the user ID
    // otherwise.
    QString beganWith;  // "" when the dialog was never begun
    int endCalls;
    int pinQuestions;
  };
  const auto noScript = [](ScriptedBankConnection&, testsupport::ScriptedPinPrompter&) {};
  // The counters show how far an order got. An empty PIN leads to one question, but a bank without
  // a dialog is noticed before that question. A dialog that failed to begin, or broke during the
  // order, is not ended; one that merely brought no response is. A failure while ending turns an
  // accepted order into a failed one, and its message replaces the bank's text.
  const Case cases[] = {
      {"done", noScript, kPin, "", true, "Auftrag ausgeführt.", "kunde1", 1, 0},
      {"customer ID", noScript, kPin, "kd-99", true, "Auftrag ausgeführt.", "kd-99", 1, 0},
      {"PIN asked", noScript, "", "", true, "Auftrag ausgeführt.", "kunde1", 1, 1},
      {"PIN dialog cancelled", [](auto&, auto& p) { p.pin.reset(); }, "", "", false, refused, "", 0, 1},
      {"no dialog to be had", [](auto& b, auto&) { b.unavailable = NoBankConnection::kNoDialogReason; }, "", "", false,
       refused + QStringLiteral("\r\n") + NoBankConnection::kNoDialogReason, "", 0, 0},
      {"exception at open", [](auto& b, auto&) { b.raiseAtOpen = QStringLiteral("Leitung tot"); }, kPin, "", false,
       "Authentication failed\r\nLeitung tot", "", 0, 0},
      {"exception at begin", [](auto& b, auto&) { b.raiseAtBegin = QStringLiteral("Zeitüberschreitung"); }, kPin, "",
       false, "Authentication failed\r\nZeitüberschreitung", "kunde1", 0, 0},
      {"begin refused", [](auto& b, auto&) { b.refuseBegin = QStringLiteral("PIN falsch."); }, kPin, "", false,
       "Authentication failed\r\nPIN falsch.", "kunde1", 0, 0},
      {"exception in execute", [](auto& b, auto&) { b.answers[QStringLiteral("HKSUB")].raise = QStringLiteral("Verbindung verloren"); },
       kPin, "", false, "Verbindung verloren", "kunde1", 0, 0},
      {"no response", [](auto& b, auto&) { b.answers.remove(QStringLiteral("HKSUB")); }, kPin, "", false,
       "The given TAN seems to be invalid", "kunde1", 1, 0},
      {"exception at end", [](auto& b, auto&) { b.raiseAtEnd = QStringLiteral("Abbau gestört"); }, kPin, "", false,
       "Authentication failed\r\nAbbau gestört", "kunde1", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contact = contactWith({parameter("HISUBS", 4)}, {}, true, c.customerId);
    *bank = ScriptedBankConnection();
    // The reset above wiped the standard answers, so HKSUB gets one again. The reset assigns to
    // the existing object, which the banking object keeps using, and it comes after contactWith,
    // whose synchronisation needs a working bank.
    bank->answers[QStringLiteral("HKSUB")] = done();
    *prompter = testsupport::ScriptedPinPrompter(kPin);
    // The script runs last, as it may remove or alter the answer just set.
    c.script(*bank, *prompter);
    QString message, path;
    bool sent = false;
    {
      TTemporaryPaymentFile file(QStringLiteral("DTAUS0.TXT"));
      path = file.FilePath();
      writeAll(path, golden("DTAUS0.TXT"));
      sent = banking->SendDTA(contact, accountOf(contact), path, message, c.pin);
    }
    EXPECT_EQ(sent, c.success);
    EXPECT_EQ(message, c.message);
    if (c.beganWith.isEmpty()) {
      EXPECT_TRUE(bank->begins.isEmpty());
    } else {
      EXPECT_EQ(bank->begins, (QList<ScriptedBankConnection::BeginCall>{{1, c.beganWith, 0}}));
      // The bank records whether a PIN came with the begin. One that was asked for counts just
      // like one that was passed in.
      EXPECT_EQ(bank->pinGiven, QList<bool>{true});
    }
    EXPECT_EQ(bank->endCalls, c.endCalls);
    EXPECT_EQ(prompter->asked, c.pinQuestions);
    EXPECT_FALSE(QFileInfo::exists(path));
  }

  QString message;
  const auto contact = contactWith({parameter("HISUBS", 4)});
  // A file that does not exist gives a message with its path and no exception.
  EXPECT_FALSE(banking->SendDTA(contact, accountOf(contact), QStringLiteral("/nonexistent/DTAUS0.TXT"), message, kPin));
  EXPECT_EQ(message, QStringLiteral("File /nonexistent/DTAUS0.TXT was not found"));
  QTemporaryDir dir;
  writeAll(dir.filePath(QStringLiteral("DTAUS0.TXT")), golden("DTAUS0.TXT"));
  for (Sender sender : {Sender::DTA, Sender::DTAZV, Sender::Sepa}) {
    // The same DTA file goes to all three senders, also to those that expect another format. The
    // message is still about the contact, so the contact is checked before the content of the
    // file.
    EXPECT_FALSE(send(*banking, sender, nullptr, nullptr, dir.filePath(QStringLiteral("DTAUS0.TXT")), message));
    EXPECT_EQ(message, QStringLiteral("There was no contact given"));
  }
}

TEST_F(HBCIBankingOrders, ThePaymentFileIsGoneAlsoWhenLoadingOrBuildingRaised) {
  const auto contact = contactWith({parameter("HISUBS", 4)});
  struct Case {
    const char* name;
    QByteArray file;
    bool withAccount;
  };
  // The first file cannot be loaded. The second is fine, but HKSUB version 4 needs an account and
  // there is none. Both errors reach the caller as exceptions and not as messages.
  const Case cases[] = {{"broken file", "0128AGK", true}, {"no account", golden("DTAUS0.TXT"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString path, message;
    bool raised = false;
    try {
      // The payment file is created inside the try block, so leaving it by an exception runs the
      // destructor, and the file is deleted before the handler starts.
      TTemporaryPaymentFile file(QStringLiteral("DTAUS0.TXT"));
      path = file.FilePath();
      writeAll(path, c.file);
      banking->SendDTA(contact, c.withAccount ? accountOf(contact) : nullptr, path, message, kPin);
    } catch (const std::exception&) {
      raised = true;
    }
    // Without this check the test would also pass if nothing had been thrown and the file had been
    // cleaned up in the usual way.
    EXPECT_TRUE(raised);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
  }
}

TEST_F(HBCIBankingOrders, AFailedDeleteOfThePaymentFileGoesToTheDebugLog) {
  QDir().mkpath(QFileInfo(DebugLogFileName()).absolutePath());
  // An old log is removed so that the text found below must come from this test.
  QFile::remove(DebugLogFileName());
  DebugMode = true;
  QString folder;
  {
    TTemporaryPaymentFile file(QStringLiteral("DTAUS0.TXT"));
    // The folder's path is noted while the object lives, because it is checked after the
    // destructor has run.
    folder = QFileInfo(file.FilePath()).absolutePath();
    // A folder under the file's name cannot be deleted as a file, not even by root.
    ASSERT_TRUE(QDir().mkpath(file.FilePath() + QStringLiteral("/inner")));
  }
  DebugMode = false;
  EXPECT_TRUE(readAll(DebugLogFileName()).contains("could not be deleted"));
  // The failed delete of the file does not stop the clean-up: the folder is removed together with
  // what is left in it.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(HBCIBankingOrders, TheBalanceIsOneLinePerBookedBalanceInTheUsersNotation) {
  struct Case {
    const char* name;
    QLocale locale;
    QList<BACSegment> balances;
    QList<BankParameter> parameters;
    bool success;
    QString text;
  };
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale c(QLocale::C);
  // The sign is a letter of its own, C or D, and the value has none.
  const auto balance = [](const char* sign, const char* value) {
    return balanceSegment(kOrder, QString::fromLatin1(sign), QString::fromUtf8(value));
  };
  // Values are shown with two decimals in the notation of the default locale: "1000,005" is
  // rounded to "1000,01", and "0," is read as zero, without a minus although it is a debit.
  // Grouping marks are not accepted, so "1.234,5" is an error. One unreadable balance replaces the
  // whole result, even if another one was readable.
  const Case cases[] = {
      {"credit", german, {balance("C", "12,5")}, allParameters(), true, "12,50"},
      {"debit", german, {balance("D", "12,5")}, allParameters(), true, "-12,50"},
      {"C locale, point", c, {balance("C", "12.5")}, allParameters(), true, "12.50"},
      {"two balances", german, {balance("C", "1000,005"), balance("D", "0,")}, allParameters(), true, "1000,01\r\n0,00"},
      {"no HKSAL", german, {balance("C", "1,00")}, {parameter("HISUBS", 5)}, false, ""},
      {"no number", german, {balance("C", "12,5"), balance("C", "zwölf")}, allParameters(), false,
       "Invalid balance value 'zwölf'"},
      {"two separators", german, {balance("C", "1.234,5")}, allParameters(), false, "Invalid balance value '1.234,5'"},
  };
  // A default-made QLocale takes over the current default, which is put back after the loop so
  // that later tests are not affected.
  const QLocale previous;
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    QLocale::setDefault(cs.locale);
    const auto contact = contactWith(cs.parameters);
    bank->received.clear();
    bank->answers[QStringLiteral("HKSAL")] = done(cs.balances);
    // The flag starts with the wrong value, so the check passes only if the call has really set
    // it.
    bool success = !cs.success;
    EXPECT_EQ(banking->GetAccountBalance(contact, accountOf(contact), kPin, success), cs.text);
    EXPECT_EQ(success, cs.success);
    // The form without the flag returns the same text, errors included, so its caller cannot tell
    // a failure except by the text.
    EXPECT_EQ(banking->GetAccountBalance(contact, accountOf(contact), kPin), cs.text);
    // When the bank does not offer HKSAL nothing is sent, and there is no segment to look at.
    if (!bank->received.isEmpty()) {
      const BACSegment& sent = bank->received.first();
      EXPECT_EQ(sent.GetElement(QStringLiteral("Kontowaehrung1"), 1), QStringLiteral("EUR"));
      EXPECT_EQ(sent.GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kontonummer1")),
                QStringLiteral("532013000"));
    }
  }
  QLocale::setDefault(previous);

  const auto contact = contactWith(allParameters());
  bank->refuseBegin = QStringLiteral("PIN falsch.");
  bool success = true;
  // A refused dialog returns its reason in place of the balance; the flag, which starts as true,
  // has to turn false.
  EXPECT_EQ(banking->GetAccountBalance(contact, accountOf(contact), kPin, success),
            QStringLiteral("Authentication failed\r\nPIN falsch."));
  EXPECT_FALSE(success);
}

TEST_F(HBCIBankingOrders, ThePinReachesNoFileLogOrMessage) {
  const QString logFolder = QFileInfo(DebugLogFileName()).absolutePath();
  QDir().mkpath(logFolder);
  const QStringList debugFiles{QStringLiteral("SentSegment.txt"), QStringLiteral("DialogresultSegment.txt"),
                               QStringLiteral("HKCCMsegment.txt")};
  // Files left by earlier runs would upset the check that nothing is written while debug mode is
  // off.
  for (const QString& name : debugFiles) QFile::remove(QDir(logFolder).filePath(name));
  QFile::remove(DebugLogFileName());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sepa.xml"));
  writeAll(path, sepaFile());
  const auto contact = contactWith(allParameters());

  QString message;
  EXPECT_TRUE(banking->SendSepaFile(contact, accountOf(contact), path, message, kPin));
  // One full order has been sent by now, so the missing files show that writing them depends on
  // debug mode.
  for (const QString& name : debugFiles) EXPECT_FALSE(QFileInfo::exists(QDir(logFolder).filePath(name))) << "debug mode off";

  DebugMode = true;
  // The messages of four runs are kept: success with a given PIN, success with a PIN that was
  // asked for, a refused begin and an exception during the order. The PIN takes another way
  // through the code in these runs.
  QStringList messages;
  EXPECT_TRUE(banking->SendSepaFile(contact, accountOf(contact), path, message, kPin));
  messages << message;
  prompter->pin = kPin;
  // An empty PIN makes the banking object ask the prompter, which returns the same PIN.
  EXPECT_TRUE(banking->SendSepaFile(contact, accountOf(contact), path, message, QString()));
  messages << message;
  bank->refuseBegin = QStringLiteral("Falsche PIN.");
  EXPECT_FALSE(banking->SendSepaFile(contact, accountOf(contact), path, message, kPin));
  messages << message;
  // The refusal has to be lifted, or the next run would stop at the begin and never reach the
  // exception set below.
  bank->refuseBegin.clear();
  bank->answers[QStringLiteral("HKCCM")].raise = QStringLiteral("Verbindung verloren");
  EXPECT_FALSE(banking->SendSepaFile(contact, accountOf(contact), path, message, kPin));
  messages << message;
  DebugMode = false;

  for (const QString& name : debugFiles) {
    SCOPED_TRACE(name.toStdString());
    const QString file = QDir(logFolder).filePath(name);
    // The file has to exist first, because a missing one would read as empty and pass the search
    // for the PIN.
    ASSERT_TRUE(QFileInfo::exists(file));
    // Reading and writing are for the owner alone. Qt reports the rights of the current user as
    // well, who is the owner here, hence the two extra flags.
    EXPECT_EQ(QFileInfo(file).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(readAll(file).contains(kPin.toUtf8()));
  }
  const QByteArray log = readAll(DebugLogFileName());
  // These two texts show that the log did record a success and a failure, so the search for the
  // PIN below looks at a log with content.
  EXPECT_TRUE(log.contains("Report Result : Auftrag ausgeführt. with returnCode: 10"));
  EXPECT_TRUE(log.contains("Authentication failed"));
  EXPECT_FALSE(log.contains(kPin.toUtf8()));
  // The contact store is searched too, as it is written during synchronisation and lasts beyond
  // the dialog.
  EXPECT_FALSE(readAll(temp.file->Path()).contains(kPin.toUtf8()));
  for (const QString& shown : messages) EXPECT_FALSE(shown.contains(kPin));
  for (const BACSegment& sent : bank->received) EXPECT_FALSE(sent.ToText().contains(kPin));
  // Five dialogs were begun, one without debug mode and four with it, and the bank got a PIN each
  // time, also in the one it refused.
  EXPECT_EQ(bank->pinGiven, (QList<bool>{true, true, true, true, true}));
}

}  // namespace

namespace {

TEST_F(HBCIBankingOrders, ADebugFileThatCannotBeWrittenNeitherFailsTheOrderNorGoesUnreported) {
  const QString logFolder = QFileInfo(DebugLogFileName()).absolutePath();
  // This is one of the files written in debug mode. A folder of that name makes opening it for
  // writing fail, even for root.
  const QString blocked = QDir(logFolder).filePath(QStringLiteral("SentSegment.txt"));
  QFile::remove(blocked);
  ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inner")));  // a folder in its place
  QFile::remove(DebugLogFileName());
  const auto contact = contactWith({parameter("HISUBS", 4)});
  QTemporaryDir dir;
  writeAll(dir.filePath(QStringLiteral("DTAUS0.TXT")), golden("DTAUS0.TXT"));
  QString message;
  DebugMode = true;
  // Debug mode is on for this one call, so the log removed above holds just what the order wrote.
  const bool sent = banking->SendDTA(contact, accountOf(contact), dir.filePath(QStringLiteral("DTAUS0.TXT")), message, kPin);
  DebugMode = false;
  // The order counts more than its debug copy: it succeeds with the bank's normal text, and the
  // failed write appears in the log alone.
  EXPECT_TRUE(sent);
  EXPECT_EQ(message, QStringLiteral("Auftrag ausgeführt."));
  EXPECT_TRUE(readAll(DebugLogFileName()).contains("SentSegment.txt could not be written"));
  // The folder has to go, or a later test that expects SentSegment.txt as a file would fail.
  EXPECT_TRUE(QDir(blocked).removeRecursively());
}

// The production connection reaches no bank: the balance and every send
// fail at once with the one sentence, before a PIN is asked for and before
// the bank's parameters are looked at.
TEST_F(HBCIBankingOrders, WithoutABankServerNoPinIsAskedAndTheReasonIsShown) {
  contactWith({});  // no parameters at all: they are never looked at
  // The second banking object shares the store file with the first and so finds the contact, but
  // it gets a connection without a bank behind it.
  THBCIBankingSetup setup = temp.setup(std::make_shared<NoBankConnection>());
  setup.pinPrompter = prompter;
  THBCIBanking offline(setup);
  const auto contacts = offline.CreateContactStore();
  ASSERT_EQ(contacts->Count(), 1);
  const auto contact = contacts->Item(0);
  const QString& expected = NoBankConnection::kNoDialogReason;
  // The flag starts as true so that the call has to clear it.
  bool success = true;
  EXPECT_EQ(offline.GetAccountBalance(contact, accountOf(contact), QString(), success), expected);
  EXPECT_FALSE(success);
  QTemporaryDir dir;
  using Send = bool (THBCIBanking::*)(const THBCIBanking::ContactPtr&, const THBCIBanking::AccountPtr&,
                                      const QString&, QString&, const QString&);
  // Pointers to the three send methods let one loop cover them, as they have the same parameters.
  const std::tuple<const char*, Send, const char*> sends[] = {{"DTAZV", &THBCIBanking::SendDTAZV, "DTAZV"},
                                                              {"DTAUS", &THBCIBanking::SendDTA, "DTAUS0.TXT"},
                                                              {"SEPA", &THBCIBanking::SendSepaFile, "Sepa.xml"}};
  for (const auto& [what, send, name] : sends) {
    SCOPED_TRACE(what);
    const QString file = dir.filePath(QString::fromLatin1(name));
    // This content is no payment file in any of the three formats. A message about the connection
    // therefore shows that the file was not parsed first.
    writeAll(file, "not read");
    // The empty PIN would lead to a question if the order got that far; the given one shows that
    // the message does not depend on it.
    for (const QString& pin : {QString(), kPin}) {
      QString message;
      EXPECT_FALSE((offline.*send)(contact, accountOf(contact), file, message, pin));
      EXPECT_EQ(message, expected);
    }
  }
  // The prompter is the one passed to this object, so a count of 0 covers the balance and all six
  // sends.
  EXPECT_EQ(prompter->asked, 0);
}

}  // namespace
