#include "platform/Clock.h"
#include "platform/banking/BACSepaMessage.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/ContactStore.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using namespace platform::banking;

namespace {

const QString kSchema = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/sepade.pain.001.001.02.xsd");
const QString kCtrlSum = QStringLiteral("/pain.001.001.02/GrpHdr/CtrlSum");

const SepaAccount kDebtor{QStringLiteral("Mueller und Soehne GmbH"), QStringLiteral("DE89370400440532013000"),
                          QStringLiteral("COBADEFFXXX")};

SepaCreditTransfer transfer(qint64 amount, const QString& text = QStringLiteral("Rechnung 4711")) {
  return {{QStringLiteral("Max Mustermann"), QStringLiteral("DE02700202700010108669"), QStringLiteral("BYLADEMM")},
          amount,
          QStringLiteral("EUR"),
          text};
}

using testsupport::readFileBytes;

void writeMessageFile(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFileBytes(path, bytes)); }

// xmllint's verdict on the file: "" when it is valid against the schema.
QString schemaErrors(const QString& path) {
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), kSchema, path});
  if (!xmllint.waitForFinished(60000)) return QStringLiteral("xmllint did not run");
  if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0) return {};
  return QString::fromUtf8(xmllint.readAllStandardError());
}

}  // namespace

TEST(BACSepaMessage, OneAndAThousandPaymentsAreSchemaValidAndReadBackWithCountAndControlSum) {
  QTemporaryDir dir;
  for (const int payments : {1, 1000}) {
    SCOPED_TRACE(payments);
    auto message = CreateBACSepaMessage();
    message->SetDebtorAccount(kDebtor);
    for (int i = 1; i <= payments; ++i) {
      // Cent amounts that a double sum would not add up exactly; every other one without text.
      message->AddCreditTransfer(transfer(i * 10000 + 1100, i % 2 ? QStringLiteral("Rechnung %1").arg(i) : QString()));
    }
    EXPECT_EQ(message->VerificationText(), QString());
    const QString path = dir.filePath(QStringLiteral("sepa%1.xml").arg(payments));
    message->Save(path);
    EXPECT_EQ(schemaErrors(path), QString());

    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    EXPECT_EQ(loaded->CreditTransferCount(), payments);
    const qint64 cents = qint64(payments) * (payments + 1) / 2 * 100 + qint64(payments) * 11;
    EXPECT_EQ(loaded->XPathValue(kCtrlSum),
              QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(loaded->XPathValue(QStringLiteral("/pain.001.001.02/GrpHdr/NbOfTxs")), QString::number(payments));
    EXPECT_EQ(readFileBytes(path).count("<Ustrd>"), (payments + 1) / 2);
    EXPECT_EQ(loaded->VerificationText(), QString());
  }
}

TEST(BACSepaMessage, HeaderAndPaymentBlockComeFromTheClockAndTheOrderingAccount) {
  ScopedFixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 250)));
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(1234567, QString()));
  auto second = CreateBACSepaMessage();

  const auto value = [&](const char* path) { return message->XPathValue(QString::fromLatin1(path)); };
  EXPECT_TRUE(value("/pain.001.001.02/GrpHdr/MsgId").startsWith(QLatin1String("20240315093005250-")));
  EXPECT_LE(value("/pain.001.001.02/GrpHdr/MsgId").size(), 35);
  EXPECT_NE(value("/pain.001.001.02/GrpHdr/MsgId"), second->XPathValue(QStringLiteral("/pain.001.001.02/GrpHdr/MsgId")));
  EXPECT_EQ(value("/pain.001.001.02/GrpHdr/CreDtTm"), QStringLiteral("2024-03-15T09:30:05"));
  EXPECT_EQ(value("/pain.001.001.02/GrpHdr/CtrlSum"), QStringLiteral("123.4567"));
  EXPECT_EQ(value("/pain.001.001.02/GrpHdr/InitgPty/Nm"), kDebtor.holderName);
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/ReqdExctnDt"), QStringLiteral("2024-03-15"));
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/Dbtr/Nm"), kDebtor.holderName);
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/DbtrAcct/Id/IBAN"), kDebtor.iban);
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/DbtrAgt/FinInstnId/BIC"), kDebtor.bic);
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/CdtTrfTxInf/PmtId/EndToEndId"), QStringLiteral("NOTPROVIDED"));
  EXPECT_EQ(value("/pain.001.001.02/PmtInf/CdtTrfTxInf/Amt/InstdAmt"), QStringLiteral("123.4567"));
  EXPECT_EQ(value("pain.001.001.02/PmtInf/CdtTrfTxInf/RmtInf"), QString());  // no text, no RmtInf
  EXPECT_EQ(message->DebtorAccount().iban, kDebtor.iban);
  EXPECT_EQ(message->CreditTransferCount(), 1);
}

TEST(BACSepaMessage, AmountsAreExactDecimalsAndTheControlSumAlwaysPresent) {
  auto empty = CreateBACSepaMessage();
  EXPECT_EQ(empty->XPathValue(kCtrlSum), QStringLiteral("0.00"));

  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  for (const qint64 amount : {qint64(1000), qint64(2000), qint64(9999999999900), qint64(100)}) {
    message->AddCreditTransfer(transfer(amount));
  }
  EXPECT_EQ(message->XPathValue(kCtrlSum), QStringLiteral("1000000000.30"));
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/PmtInf/CdtTrfTxInf/Amt/InstdAmt")),
            QStringLiteral("0.10"));
}

TEST(BACSepaMessage, VerificationGivesOneGermanLinePerBrokenRuleNamingThePayment) {
  struct Case {
    const char* name;
    std::function<void(SepaCreditTransfer&)> breakIt;
    QString expected;
  };
  const QString longName = QString(71, QLatin1Char('N'));
  const Case cases[] = {
      {"valid", [](SepaCreditTransfer&) {}, ""},
      {"check digits", [](SepaCreditTransfer& t) { t.creditor.iban = QStringLiteral("DE03700202700010108669"); },
       "Überweisung 1 an \"Max Mustermann\": Die Prüfziffern der IBAN \"DE03700202700010108669\" stimmen nicht."},
      {"no BIC", [](SepaCreditTransfer& t) { t.creditor.bic.clear(); },
       "Überweisung 1 an \"Max Mustermann\": Die BIC fehlt."},
      {"71-character name", [&](SepaCreditTransfer& t) { t.creditor.holderName = longName; },
       QStringLiteral("Überweisung 1 an \"%1\": Der Name des Empfängers ist länger als 70 Zeichen (71 Zeichen).")
           .arg(longName)},
      {"0.00", [](SepaCreditTransfer& t) { t.amount = 0; },
       "Überweisung 1 an \"Max Mustermann\": Der Betrag 0.00 liegt nicht zwischen 0,01 und 999.999.999,99 EUR."},
      {"above the maximum", [](SepaCreditTransfer& t) { t.amount = 10000000000000; },
       "Überweisung 1 an \"Max Mustermann\": Der Betrag 1000000000.00 liegt nicht zwischen 0,01 und "
       "999.999.999,99 EUR."},
      {"3 decimals", [](SepaCreditTransfer& t) { t.amount = 123450; },
       "Überweisung 1 an \"Max Mustermann\": Der Betrag 12.345 hat mehr als zwei Nachkommastellen."},
      {"USD", [](SepaCreditTransfer& t) { t.currency = QStringLiteral("USD"); },
       "Überweisung 1 an \"Max Mustermann\": Die Währung USD ist nicht erlaubt, nur EUR."},
      {"&", [](SepaCreditTransfer& t) { t.remittanceText = QStringLiteral("Miete & Nebenkosten"); },
       "Überweisung 1 an \"Max Mustermann\": Der Verwendungszweck enthält Zeichen außerhalb des "
       "SEPA-Zeichensatzes: &"},
      {"141-character text", [](SepaCreditTransfer& t) { t.remittanceText = QString(141, QLatin1Char('x')); },
       "Überweisung 1 an \"Max Mustermann\": Der Verwendungszweck ist länger als 140 Zeichen (141 Zeichen)."},
      {"umlaut in the name", [](SepaCreditTransfer& t) { t.creditor.holderName = QStringLiteral("Jürgen Weiß"); },
       "Überweisung 1 an \"Jürgen Weiß\": Der Name des Empfängers enthält Zeichen außerhalb des "
       "SEPA-Zeichensatzes: üß"},
      {"IBAN of wrong form", [](SepaCreditTransfer& t) { t.creditor.iban = QStringLiteral("DE 02 7002"); },
       "Überweisung 1 an \"Max Mustermann\": Die IBAN \"DE 02 7002\" hat nicht die Form einer IBAN."},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = CreateBACSepaMessage();
    message->SetDebtorAccount(kDebtor);
    message->AddCreditTransfer(transfer(5000));  // a valid first payment
    SepaCreditTransfer broken = transfer(5000);
    c.breakIt(broken);
    message->AddCreditTransfer(broken);
    EXPECT_EQ(message->VerificationText(),
              QString(c.expected).replace(QStringLiteral("Überweisung 1"), QStringLiteral("Überweisung 2")));
    // A message is checked without being written; written and read back it gets the same lines.
    const QString path = dir.filePath(QStringLiteral("written.xml"));
    message->Save(path);
    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    EXPECT_EQ(loaded->VerificationText(), message->VerificationText());
  }

  auto noPayment = CreateBACSepaMessage();
  noPayment->SetDebtorAccount(kDebtor);
  EXPECT_EQ(noPayment->VerificationText(), QStringLiteral("Nachricht: Es ist keine Überweisung enthalten."));

  auto noDebtor = CreateBACSepaMessage();
  noDebtor->AddCreditTransfer(transfer(5000));
  EXPECT_EQ(noDebtor->VerificationText(),
            QStringLiteral("Auftraggeber: Der Name des Auftraggebers fehlt.\r\n"
                           "Auftraggeber: Die IBAN fehlt.\r\nAuftraggeber: Die BIC fehlt."));
}

TEST(BACSepaMessage, ALoadedMessageKeepsItsBytesAndCannotBeChanged) {
  QTemporaryDir dir;
  const QString source = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml");
  auto message = CreateBACSepaMessage();
  message->Load(source);
  EXPECT_EQ(message->CreditTransferCount(), 1);
  EXPECT_EQ(message->XPathValue(kCtrlSum), QStringLiteral("123.45"));
  EXPECT_EQ(message->DebtorAccount().bic, QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(message->VerificationText(), QString());

  const QString copy = dir.filePath(QStringLiteral("copy.xml"));
  message->Save(copy);
  EXPECT_EQ(readFileBytes(copy), readFileBytes(source));
  EXPECT_THROW(message->AddCreditTransfer(transfer(100)), EBankingError);
  EXPECT_THROW(message->SetDebtorAccount(kDebtor), EBankingError);
}

TEST(BACSepaMessage, LoadingSomethingElseRaisesAndKeepsTheMessage) {
  QTemporaryDir dir;
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  const std::pair<const char*, QByteArray> files[] = {
      {"truncated.xml", "<Document><pain.001.001.02><GrpHdr>"},
      {"other.xml", "<Document><pain.001.001.03/></Document>"},
      {"empty.xml", ""},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    writeMessageFile(dir.filePath(QString::fromLatin1(name)), bytes);
    EXPECT_THROW(message->Load(dir.filePath(QString::fromLatin1(name))), EBankingError);
  }
  EXPECT_THROW(message->Load(dir.filePath(QStringLiteral("missing.xml"))), EBankingError);
  EXPECT_EQ(message->DebtorAccount().iban, kDebtor.iban);
  message->AddCreditTransfer(transfer(100));  // still a message of its own
}

TEST(BACSepaMessage, XPathTakesPlainChildPathsOnly) {
  auto message = CreateBACSepaMessage();
  message->Load(QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml"));
  EXPECT_EQ(message->XPathValue(QStringLiteral("/p:pain.001.001.02/p:GrpHdr/p:MsgId")), QStringLiteral("MSG-0001"));
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/GrpHdr/Missing")), QString());
  for (const char* unsupported : {"//CtrlSum", "/pain.001.001.02/GrpHdr[1]/CtrlSum", "/pain.001.001.02/@Ccy",
                                  "count(/pain.001.001.02)", "", "/pain.001.001.02/*"}) {
    SCOPED_TRACE(unsupported);
    EXPECT_THROW(message->XPathValue(QString::fromLatin1(unsupported)), EBankingError);
  }
}

TEST(BACSepaMessage, AFailedSaveRaisesAndLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Sepa.xml"));
  const QByteArray old(100, 'o');
  writeMessageFile(path, old);
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  for (int i = 0; i < 20; ++i) message->AddCreditTransfer(transfer(100));

  const int result = testsupport::runWithFileSizeLimit(2000, [&] {
    try {
      message->Save(path);
    } catch (const EBankingError& e) {
      return e.Message().contains(QLatin1String("(Fehler 112)")) ? 1 : 2;
    }
    return 0;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFileBytes(path), old);
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(dir.path()), QStringList());
}

TEST(BACSepaMessage, SaveNewNeverReplacesAFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Sepa.xml"));
  writeMessageFile(path, "yesterday");
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(100));
  EXPECT_THROW(message->SaveNew(path), EBankingError);
  EXPECT_EQ(readFileBytes(path), "yesterday");
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(dir.path()), QStringList());

  const QString fresh = dir.filePath(QStringLiteral("new.xml"));
  message->SaveNew(fresh);
  message->Save(path);
  EXPECT_EQ(readFileBytes(fresh), readFileBytes(path));
}

TEST(BACSepaMessage, ALoadedMessageIsVerifiedAsWritten) {
  QTemporaryDir dir;
  QByteArray bytes = readFileBytes(QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml"));
  bytes.replace("<InstdAmt Ccy=\"EUR\">123.45</InstdAmt>", "<InstdAmt>123,45</InstdAmt>");
  bytes.replace("<BIC>COBADEFFXXX</BIC>", "<BIC>cobadeff</BIC>");
  const QString path = dir.filePath(QStringLiteral("edited.xml"));
  writeMessageFile(path, bytes);
  auto message = CreateBACSepaMessage();
  message->Load(path);
  EXPECT_EQ(message->VerificationText(),
            QStringLiteral("Auftraggeber: Die BIC \"cobadeff\" hat nicht die Form einer BIC.\r\n"
                           "Überweisung 1 an \"Max Mustermann\": Die Währung fehlt.\r\n"
                           "Überweisung 1 an \"Max Mustermann\": Der Betrag \"123,45\" ist keine Zahl."));
}

TEST(BACSepaMessage, TheAttachedOrderSegmentCarriesTheMessageAsItStandsAndTheSendersElements) {
  auto message = CreateBACSepaMessage();
  EXPECT_EQ(message->OrderSegment(), nullptr);
  EXPECT_THROW(message->AttachSegment(nullptr), EBankingError);

  auto segment = std::make_shared<BACSegment>(QStringLiteral("HKCCM"), 1);
  message->AttachSegment(segment);
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(1234500));
  ASSERT_EQ(message->OrderSegment(), segment);

  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(saved);
  EXPECT_EQ(segment->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(saved));

  // What the export and the sending write on the segment given back.
  segment->SetElement(QStringLiteral("SEPADescriptor1"), 1, QStringLiteral("sepade.pain.001.001.02.xsd"));
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1"),
                      message->XPathValue(kCtrlSum).replace(QLatin1Char('.'), QLatin1Char(',')));
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Waehrung1"), QStringLiteral("EUR"));
  EXPECT_EQ(message->OrderSegment()->GetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1")),
            QStringLiteral("123,45"));
  EXPECT_EQ(message->OrderSegment()->GetElement(QStringLiteral("SEPADescriptor1"), 1),
            QStringLiteral("sepade.pain.001.001.02.xsd"));

  // A message loaded after attaching puts the file's bytes in; one attached later gets them too.
  const QString source = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml");
  message->Load(source);
  EXPECT_EQ(segment->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(source));
  auto later = std::make_shared<BACSegment>(QStringLiteral("HKCCM"), 1);
  message->AttachSegment(later);
  EXPECT_EQ(later->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(source));
}

TEST(BACSepaMessage, AnAccountOfTheContactStoreServesAsDebtorAndCreditor) {
  ContactStore store(std::make_shared<ContactStoreFile>(QStringLiteral("/nonexistent/contacts.xml")),
                     std::make_shared<NoBankConnection>());
  auto account = store.CreateAccount();
  account->SetHolderName(kDebtor.holderName);
  account->SetHolderName2(QStringLiteral("Zweigstelle"));
  account->SetIBAN(kDebtor.iban);
  account->SetBIC(kDebtor.bic);

  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(*account);
  message->AddCreditTransfer({SepaAccount::From(*account), 100, QStringLiteral("EUR"), {}});
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/PmtInf/Dbtr/Nm")), kDebtor.holderName);
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/PmtInf/DbtrAcct/Id/IBAN")), kDebtor.iban);
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/PmtInf/CdtTrfTxInf/CdtrAgt/FinInstnId/BIC")),
            kDebtor.bic);
  EXPECT_EQ(message->VerificationText(), QString());
}
