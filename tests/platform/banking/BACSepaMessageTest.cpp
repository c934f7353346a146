/*
 * Tests SEPA credit transfer messages from building to reading back. Payments go into a message
 * made by CreateBACSepaMessage, which is queried through XPathValue, verified, saved to a
 * temporary directory and loaded into a fresh object; both objects have to give the same lines and
 * figures. Saved files are also judged from outside, by xmllint against the schema and by a small
 * stream reader that shares no code with the loader. The clock is fixed wherever a date or ID is
 * compared, and the run settings, shared by the whole process, are put back after the test that
 * changes them. Reference files are read from the shared and test data directories.
 */
#include "platform/Clock.h"
#include "platform/banking/BACSepaMessage.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/ContactStore.h"
#include "platform/banking/SepaRuns.h"
#include "platform/banking/SepaXmlTree.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace platform;
using namespace platform::banking;

namespace {

const QString kSchema = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/pain.001.001.09.xsd");
// Paths given to XPathValue begin below the Document root, so the first step is the message
// element itself. The two formats differ in that step, which is why each has its own control sum
// path.
const QString kCtrlSum = QStringLiteral("/CstmrCdtTrfInitn/GrpHdr/CtrlSum");
const QString kOlderCtrlSum = QStringLiteral("/pain.001.001.02/GrpHdr/CtrlSum");
const QString kOlderExample = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml");

// The sender with every field filled in and acceptable to the verifier, so a line reported in a
// test comes from what that test changed.
const SepaAccount kDebtor{QStringLiteral("Mueller und Soehne GmbH"), QStringLiteral("DE89370400440532013000"),
                          QStringLiteral("COBADEFFXXX")};

// A payment the verifier accepts when the amount is whole cents in range. Amounts count
// ten-thousandths of a euro: 100 is one cent, 500000 is 50.00 and 1234567 is 123.4567. The last
// member is left empty, which means no execution day was asked for.
SepaCreditTransfer transfer(qint64 amount, const QString& text = QStringLiteral("Rechnung 4711")) {
  return {{QStringLiteral("Max Mustermann"), QStringLiteral("DE02700202700010108669"), QStringLiteral("BYLADEMM")},
          amount,
          QStringLiteral("EUR"),
          text,
          {}};
}

using testsupport::readFileBytes;

// An ASSERT leaves just the function it stands in, and that function must return void. After a
// failed write the calling test is marked as failed but runs on.
void writeMessageFile(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFileBytes(path, bytes)); }

// xmllint's verdict on the file: "" when it is valid against the schema.
QString schemaErrors(const QString& path, const QString& schema = kSchema) {
  // Needs xmllint on the search path of the machine running the tests. The --noout option keeps
  // the document itself from being printed.
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
  // False both when the process could not start and when it takes longer than a minute. The text
  // returned is not empty, so a missing tool fails a test that expects a valid file instead of
  // passing it.
  if (!xmllint.waitForFinished(60000)) return QStringLiteral("xmllint did not run");
  if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0) return {};
  return QString::fromUtf8(xmllint.readAllStandardError());
}

}  // namespace

// Payment i is worth i euros and 11 cents, so the expected control sum has a closed formula and
// needs no second loop over the payments.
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

    // A new object takes its figures from the file alone, not from values still held by the
    // message that wrote it.
    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    EXPECT_EQ(loaded->CreditTransferCount(), payments);
    // The euros add up to n(n+1)/2 and the cents to 11n. For n = 1 that is 100 + 11 = 111 cents,
    // or 1.11; for n = 1000 it is 50050000 + 11000 = 50061000 cents, or 500610.00.
    const qint64 cents = qint64(payments) * (payments + 1) / 2 * 100 + qint64(payments) * 11;
    EXPECT_EQ(loaded->XPathValue(kCtrlSum),
              QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(loaded->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/GrpHdr/NbOfTxs")), QString::number(payments));
    // Odd payments carry a text and even ones an empty one, for which no Ustrd is written: one
    // element for a single payment, 500 for a thousand.
    EXPECT_EQ(readFileBytes(path).count("<Ustrd>"), (payments + 1) / 2);
    EXPECT_EQ(loaded->VerificationText(), QString());
  }
}

// Every value is asked of the message in memory, without a Save, so XPathValue has to answer for a
// message that was built as well as for one that was loaded.
TEST(BACSepaMessage, HeaderAndPaymentBlockComeFromTheClockAndTheOrderingAccount) {
  // Must be in place before the message is created, since the ID and the creation time are
  // expected to show this moment. The 250 milliseconds appear in the ID but not in CreDtTm.
  ScopedFixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 250)));
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(1234567, QString()));
  // Made under the same fixed clock, so the time part of its ID is the same and the IDs can differ
  // just in what follows the dash.
  auto second = CreateBACSepaMessage();

  const auto value = [&](const char* path) { return message->XPathValue(QString::fromLatin1(path)); };
  EXPECT_TRUE(value("/CstmrCdtTrfInitn/GrpHdr/MsgId").startsWith(QLatin1String("20240315093005250-")));
  EXPECT_LE(value("/CstmrCdtTrfInitn/GrpHdr/MsgId").size(), 35);
  EXPECT_NE(value("/CstmrCdtTrfInitn/GrpHdr/MsgId"), second->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/GrpHdr/MsgId")));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/GrpHdr/CreDtTm"), QStringLiteral("2024-03-15T09:30:05"));
  // 1234567 is written with all four decimals, 123.4567. Writing does not round; an amount with
  // more than two decimals is reported by VerificationText instead.
  EXPECT_EQ(value("/CstmrCdtTrfInitn/GrpHdr/CtrlSum"), QStringLiteral("123.4567"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/GrpHdr/NbOfTxs"), QStringLiteral("1"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/GrpHdr/InitgPty/Nm"), kDebtor.holderName);
  // The block's ID is the message ID plus a dash and the block number. It has to fit the same 35
  // characters, so the message ID must leave room for the suffix.
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/PmtInfId"), value("/CstmrCdtTrfInitn/GrpHdr/MsgId") + QStringLiteral("-1"));
  EXPECT_LE(value("/CstmrCdtTrfInitn/PmtInf/PmtInfId").size(), 35);
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/PmtMtd"), QStringLiteral("TRF"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/NbOfTxs"), QStringLiteral("1"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/CtrlSum"), QStringLiteral("123.4567"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/PmtTpInf/SvcLvl/Cd"), QStringLiteral("SEPA"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/ChrgBr"), QStringLiteral("SLEV"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/ReqdExctnDt/Dt"), QStringLiteral("2024-03-15"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/Dbtr/Nm"), kDebtor.holderName);
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/DbtrAcct/Id/IBAN"), kDebtor.iban);
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/DbtrAgt/FinInstnId/BICFI"), kDebtor.bic);
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/PmtId/EndToEndId"), QStringLiteral("NOTPROVIDED"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/Amt/InstdAmt"), QStringLiteral("123.4567"));
  // The path has no leading slash and is still taken, as an unsupported one would raise. An
  // element that is not there gives an empty string.
  EXPECT_EQ(value("CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/RmtInf"), QString());  // no text, no RmtInf
  EXPECT_EQ(message->DebtorAccount().iban, kDebtor.iban);
  EXPECT_EQ(message->CreditTransferCount(), 1);
}

TEST(BACSepaMessage, AmountsAreExactDecimalsAndTheControlSumAlwaysPresent) {
  auto empty = CreateBACSepaMessage();
  // A message without payments has a control sum already, written with two decimals.
  EXPECT_EQ(empty->XPathValue(kCtrlSum), QStringLiteral("0.00"));

  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  // In euros these are 0.10, 0.20, 999999999.99 and 0.01. Together they make 10000000003000 units,
  // or 1000000000.30, where a sum in floating point could lose the cents.
  for (const qint64 amount : {qint64(1000), qint64(2000), qint64(9999999999900), qint64(100)}) {
    message->AddCreditTransfer(transfer(amount));
  }
  EXPECT_EQ(message->XPathValue(kCtrlSum), QStringLiteral("1000000000.30"));
  // Four elements match this path and the first one is returned, the 0.10 payment. The trailing
  // zero shows that amounts are padded to two decimals.
  EXPECT_EQ(message->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/Amt/InstdAmt")),
            QStringLiteral("0.10"));
}

// Cases come in two kinds. Without damage, the payment itself is broken before it is added; with
// damage, a correct message is saved, its bytes are altered and the result is loaded, which
// reaches elements the interface gives no way to leave out or falsify.
TEST(BACSepaMessage, VerificationGivesOneGermanLinePerBrokenRuleNamingThePayment) {
  struct Case {
    const char* name;
    std::function<void(SepaCreditTransfer&)> breakIt;
    // For a case without damage the text names payment 1, and the check below turns that into
    // payment 2, where the broken payment stands. For a damage case the text is compared as it is.
    QString expected;
    // A written message damaged afterwards; its lines are those of the loaded file.
    std::function<void(QByteArray&)> damage = {};
  };
  // Takes out the first element of that name, with all it holds.
  const auto without = [](const char* name) {
    // The name is captured as a pointer, so it must be a literal or outlive the lambda. The tag is
    // searched for as "<name>", so an element written with attributes is not found.
    return [name](QByteArray& bytes) {
      const qsizetype from = bytes.indexOf(QByteArray("<") + name + ">");
      const QByteArray end = QByteArray("</") + name + ">";
      const qsizetype to = bytes.indexOf(end, from);
      // Stops the edit when the element is not in the file; otherwise the case would go on to test
      // an undamaged message.
      ASSERT_TRUE(from >= 0 && to > from) << name;
      // The length runs from the opening tag to the end of the closing one. In "<A>x</A>" the
      // closing tag starts at 4 and is 4 long, so all 8 bytes go.
      bytes.remove(from, to + end.size() - from);
    };
  };
  // Replaces the n-th (from 0) occurrence of a text.
  const auto replacing = [](QByteArray what, QByteArray by, int n = 0) {
    return [what, by, n](QByteArray& bytes) {
      qsizetype at = -1;
      // Starting at -1 makes the first search begin at 0, and each further one begins just behind
      // the last hit. The group header comes before the payment block, so for CtrlSum and NbOfTxs
      // n = 0 is the header and n = 1 the first block.
      for (int i = 0; i <= n; ++i) at = bytes.indexOf(what, at + 1);
      ASSERT_GE(at, 0) << what.constData();
      bytes.replace(at, what.size(), by);
    };
  };
  // Leaves the second payment correct, so the damage to the bytes is the one cause of the expected
  // line.
  const auto noDamage = [](SepaCreditTransfer&) {};
  const QString longName = QString(71, QLatin1Char('N'));
  // Each case breaks one rule, so exactly one line is expected, or none. Both payments are 50.00,
  // hence the 100.00 and the count of 2 in the damage cases. 123450 is 12.345, and 10000000000000
  // is 1000000000.00, one cent above the maximum. XML white space around an amount is ignored, but
  // a no-break space is not XML white space and makes it no number.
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
      {"no CreDtTm", noDamage, "Nachricht: Das Pflichtelement CreDtTm fehlt.", without("CreDtTm")},
      {"no NbOfTxs in the group", noDamage, "Nachricht: Das Pflichtelement NbOfTxs fehlt.", without("NbOfTxs")},
      {"no InitgPty", noDamage, "Nachricht: Das Pflichtelement InitgPty fehlt.", without("InitgPty")},
      {"no PmtMtd", noDamage, "Zahlungsblock 1: Das Pflichtelement PmtMtd fehlt.", without("PmtMtd")},
      {"no PmtTpInf", noDamage, "Zahlungsblock 1: Das Pflichtelement PmtTpInf fehlt.", without("PmtTpInf")},
      {"no ReqdExctnDt", noDamage, "Zahlungsblock 1: Das Pflichtelement ReqdExctnDt fehlt.", without("ReqdExctnDt")},
      {"no ChrgBr", noDamage, "Zahlungsblock 1: Das Pflichtelement ChrgBr fehlt.", without("ChrgBr")},
      {"group CtrlSum not the sum", noDamage,
       "Nachricht: Die Kontrollsumme (CtrlSum) \"100.01\" ist nicht die Summe der Beträge 100.00.",
       replacing("<CtrlSum>100.00</CtrlSum>", "<CtrlSum>100.01</CtrlSum>")},
      {"group NbOfTxs not the count", noDamage,
       "Nachricht: Die Anzahl der Überweisungen (NbOfTxs) ist \"3\", enthalten sind 2.",
       replacing("<NbOfTxs>2</NbOfTxs>", "<NbOfTxs>3</NbOfTxs>")},
      {"block CtrlSum not the sum", noDamage,
       "Zahlungsblock 1: Die Kontrollsumme (CtrlSum) \"50.00\" ist nicht die Summe der Beträge 100.00.",
       replacing("<CtrlSum>100.00</CtrlSum>", "<CtrlSum>50.00</CtrlSum>", 1)},
      {"block NbOfTxs not the count", noDamage,
       "Zahlungsblock 1: Die Anzahl der Überweisungen (NbOfTxs) ist \"1\", enthalten sind 2.",
       replacing("<NbOfTxs>2</NbOfTxs>", "<NbOfTxs>1</NbOfTxs>", 1)},
      {"BIC followed by a line feed", noDamage,
       "Überweisung 2 an \"Max Mustermann\": Die BIC \"BYLADEMM\n\" hat nicht die Form einer BIC.",
       replacing("<BICFI>BYLADEMM</BICFI>", "<BICFI>BYLADEMM\n</BICFI>", 1)},
      {"amount with a no-break space", noDamage,
       "Überweisung 2 an \"Max Mustermann\": Der Betrag \"50.00\u00a0\" ist keine Zahl.",
       replacing(">50.00</InstdAmt>", ">50.00\u00a0</InstdAmt>", 1)},
      {"amount in XML white space", noDamage, "", replacing(">50.00</InstdAmt>", ">\r\n\t 50.00 </InstdAmt>", 1)},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = CreateBACSepaMessage();
    message->SetDebtorAccount(kDebtor);
    // With a correct payment in front, the number in a line shows that the verifier names the
    // position of the broken payment.
    message->AddCreditTransfer(transfer(500000));  // a valid first payment
    SepaCreditTransfer broken = transfer(500000);
    c.breakIt(broken);
    message->AddCreditTransfer(broken);
    if (c.damage) {
      const QString path = dir.filePath(QStringLiteral("damaged.xml"));
      message->Save(path);
      QByteArray bytes = readFileBytes(path);
      c.damage(bytes);
      writeMessageFile(path, bytes);
      auto loaded = CreateBACSepaMessage();
      // Loading must accept the damaged message: broken rules are reported by VerificationText and
      // do not make Load raise.
      loaded->Load(path);
      EXPECT_EQ(loaded->VerificationText(), c.expected);
      // The comparison of a message before and after writing, below, is for payments that were
      // broken in memory.
      continue;
    }
    // The table speaks of payment 1 while the broken one was added second, so the number is
    // adjusted here. For the valid case both sides are empty.
    EXPECT_EQ(message->VerificationText(),
              QString(c.expected).replace(QStringLiteral("Überweisung 1"), QStringLiteral("Überweisung 2")));
    // A message is checked without being written; written and read back it gets the same lines.
    const QString path = dir.filePath(QStringLiteral("written.xml"));
    message->Save(path);
    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    EXPECT_EQ(loaded->VerificationText(), message->VerificationText());
  }

  // A sender alone is not enough: the missing payments are reported for the message as a whole,
  // not for a payment block.
  auto noPayment = CreateBACSepaMessage();
  noPayment->SetDebtorAccount(kDebtor);
  EXPECT_EQ(noPayment->VerificationText(), QStringLiteral("Nachricht: Es ist keine Überweisung enthalten."));

  // The other way round, a correct payment without a sender gives two lines, name before IBAN,
  // joined by carriage return and line feed with none after the last.
  auto noDebtor = CreateBACSepaMessage();
  noDebtor->AddCreditTransfer(transfer(5000));
  // A sender without a BIC is written as not provided.
  EXPECT_EQ(noDebtor->VerificationText(),
            QStringLiteral("Auftraggeber: Der Name des Auftraggebers fehlt.\r\nAuftraggeber: Die IBAN fehlt."));
}

// A message not yet written is checked on its values, the rules spelled out
// once more for speed; written and read back, the same message is checked on
// its elements. At the edge of every rule both must agree.
TEST(BACSepaMessage, PaymentsAtTheEdgeOfEachRuleGetTheSameLinesBeforeAndAfterWriting) {
  // The exact wording is covered by the test above; here a case just says whether the payment
  // passes, and the wording is compared between the two ways of checking.
  struct Case {
    const char* name;
    std::function<void(SepaCreditTransfer&)> change;
    bool valid;
  };
  // Values come in neighbours on both sides of a limit. 100 is one cent while 50 and 150 are half
  // and one and a half cents; 9999999999900 is 999999999.99. The long IBAN has 22 + 13 = 35
  // characters, one more than an IBAN may have. A text of nothing but blanks or a tab counts as no
  // text, so neither its length nor the tab is reported, while a tab between letters is.
  const Case cases[] = {
      {"one cent", [](SepaCreditTransfer& t) { t.amount = 100; }, true},
      {"half a cent", [](SepaCreditTransfer& t) { t.amount = 50; }, false},
      {"one and a half cents", [](SepaCreditTransfer& t) { t.amount = 150; }, false},
      {"the maximum", [](SepaCreditTransfer& t) { t.amount = 9999999999900; }, true},
      {"a cent above the maximum", [](SepaCreditTransfer& t) { t.amount = 10000000000000; }, false},
      {"negative", [](SepaCreditTransfer& t) { t.amount = -100; }, false},
      {"currency in small letters", [](SepaCreditTransfer& t) { t.currency = QStringLiteral("eur"); }, false},
      {"BIC of 11", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("BYLADEMMXXX"); }, true},
      {"BIC of 10", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("BYLADEMMXX"); }, false},
      {"BIC with a digit for its place", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("BYLADE2M"); }, true},
      {"BIC with 1 for its place", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("BYLADE1M"); }, false},
      {"BIC with O in the eighth", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("BYLADEMO"); }, false},
      {"BIC in small letters", [](SepaCreditTransfer& t) { t.creditor.bic = QStringLiteral("bylademm"); }, false},
      {"IBAN in small letters", [](SepaCreditTransfer& t) { t.creditor.iban = QStringLiteral("de02700202700010108669"); },
       true},
      {"IBAN of 35", [](SepaCreditTransfer& t) { t.creditor.iban = QStringLiteral("DE02700202700010108669") + QString(13, u'0'); },
       false},
      {"IBAN with ß", [](SepaCreditTransfer& t) { t.creditor.iban = QStringLiteral("DE0270020270001010866ß"); }, false},
      {"name of 70", [](SepaCreditTransfer& t) { t.creditor.holderName = QString(70, u'N'); }, true},
      {"name of 71", [](SepaCreditTransfer& t) { t.creditor.holderName = QString(71, u'N'); }, false},
      {"no name", [](SepaCreditTransfer& t) { t.creditor.holderName.clear(); }, false},
      {"every punctuation allowed", [](SepaCreditTransfer& t) { t.creditor.holderName = QStringLiteral("A /-?:().,'+ z 9"); },
       true},
      {"text of 140", [](SepaCreditTransfer& t) { t.remittanceText = QString(140, u'x'); }, true},
      {"blank text of 200", [](SepaCreditTransfer& t) { t.remittanceText = QString(200, u' '); }, true},
      {"text of a tab", [](SepaCreditTransfer& t) { t.remittanceText = QStringLiteral("\t"); }, true},
      {"text with a tab", [](SepaCreditTransfer& t) { t.remittanceText = QStringLiteral("a\tb"); }, false},
      {"text outside the character set", [](SepaCreditTransfer& t) { t.remittanceText = QStringLiteral("100 % *"); },
       false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = CreateBACSepaMessage();
    message->SetDebtorAccount(kDebtor);
    message->AddCreditTransfer(transfer(500000));
    SepaCreditTransfer edge = transfer(500000);
    c.change(edge);
    message->AddCreditTransfer(std::move(edge));
    // Taken before the Save, so that it is the check on the values and not on anything read from a
    // file.
    const QString lines = message->VerificationText();
    // On a failure the lines are printed, which shows the rule that answered differently from the
    // table.
    EXPECT_EQ(lines.isEmpty(), c.valid) << qPrintable(lines);
    const QString path = dir.filePath(QStringLiteral("edge.xml"));
    message->Save(path);
    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    // Compares the whole text, so a rule changed in one of the two checks and not in the other
    // shows up here even where both still find a fault.
    EXPECT_EQ(loaded->VerificationText(), lines);
  }
}

// Saving and verifying are separate steps. Text outside the SEPA character set is saved as proper
// XML and is left to VerificationText to report; Save raises only where no XML could be written at
// all.
TEST(BACSepaMessage, MarkupAndOtherLettersAreWrittenAsXmlAndACharacterXmlCannotHoldFailsTheSave) {
  QTemporaryDir dir;
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(500000, QStringLiteral("Miete & \"Nebenkosten\" <März>")));
  const QString path = dir.filePath(QStringLiteral("markup.xml"));
  message->Save(path);
  EXPECT_TRUE(readFileBytes(path).contains(
      QStringLiteral("<Ustrd>Miete &amp; &quot;Nebenkosten&quot; &lt;März&gt;</Ustrd>").toUtf8()));
  // The schema sets no limit on the characters, so the umlaut and the escaped markup are valid to
  // xmllint although the verifier would name them.
  EXPECT_EQ(schemaErrors(path), QString());

  auto unwritable = CreateBACSepaMessage();
  unwritable->SetDebtorAccount(kDebtor);
  // Half of a surrogate pair is not a character: it has no UTF-8 form, and XML does not allow it.
  unwritable->AddCreditTransfer(transfer(500000, QStringLiteral("Rechnung") + QChar(0xd800)));
  EXPECT_THROW(unwritable->Save(dir.filePath(QStringLiteral("surrogate.xml"))), EBankingError);
  // The failed save must not leave a partly written file under the target name.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("surrogate.xml"))));
}

// A loaded message is a fixed document. Saving gives back the bytes that were read, not a new
// rendering, and any attempt to change the sender or add a payment raises.
TEST(BACSepaMessage, ALoadedMessageKeepsItsBytesAndCannotBeChanged) {
  QTemporaryDir dir;
  const QString source = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml");
  auto message = CreateBACSepaMessage();
  message->Load(source);
  EXPECT_EQ(message->CreditTransferCount(), 1);
  EXPECT_EQ(message->XPathValue(kOlderCtrlSum), QStringLiteral("123.45"));
  EXPECT_EQ(message->DebtorAccount().bic, QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(message->VerificationText(), QString());

  const QString copy = dir.filePath(QStringLiteral("copy.xml"));
  message->Save(copy);
  // Compared byte by byte, so a change of white space, declaration or attribute order would fail
  // as well.
  EXPECT_EQ(readFileBytes(copy), readFileBytes(source));
  EXPECT_THROW(message->AddCreditTransfer(transfer(100)), EBankingError);
  EXPECT_THROW(message->SetDebtorAccount(kDebtor), EBankingError);
}

TEST(BACSepaMessage, LoadingSomethingElseRaisesAndKeepsTheMessage) {
  QTemporaryDir dir;
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  // None of these is a message the loader takes: broken XML, a message element of another version,
  // that version in its proper namespace, and no content at all. Well-formed XML alone is
  // therefore not enough.
  const std::pair<const char*, QByteArray> files[] = {
      {"truncated.xml", "<Document><pain.001.001.02><GrpHdr>"},
      {"other.xml", "<Document><pain.001.001.03/></Document>"},
      {"pain.001.001.03.xml",
       "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"><CstmrCdtTrfInitn/></Document>"},
      {"empty.xml", ""},
  };
  // One message object takes all the failing loads in turn, so anything a failed load left behind
  // would show in the checks after the loop.
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    writeMessageFile(dir.filePath(QString::fromLatin1(name)), bytes);
    EXPECT_THROW(message->Load(dir.filePath(QString::fromLatin1(name))), EBankingError);
  }
  EXPECT_THROW(message->Load(dir.filePath(QStringLiteral("missing.xml"))), EBankingError);
  EXPECT_EQ(message->DebtorAccount().iban, kDebtor.iban);
  // Adding to a loaded message raises, so this call passing shows that none of the failed loads
  // marked the message as loaded.
  message->AddCreditTransfer(transfer(100));  // still a message of its own
}

// A namespace prefix in a step is skipped and the local name decides. A well-formed path to an
// element that is not there gives an empty string, while a path outside the supported form raises,
// so a caller can tell the two apart.
TEST(BACSepaMessage, XPathTakesPlainChildPathsOnly) {
  auto message = CreateBACSepaMessage();
  message->Load(QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml"));
  EXPECT_EQ(message->XPathValue(QStringLiteral("/p:pain.001.001.02/p:GrpHdr/p:MsgId")), QStringLiteral("MSG-0001"));
  EXPECT_EQ(message->XPathValue(QStringLiteral("/pain.001.001.02/GrpHdr/Missing")), QString());
  // Descendant search, position, attribute, function call, empty path and wildcard: each has to
  // raise rather than return an empty string that would look like a missing element.
  for (const char* unsupported : {"//CtrlSum", "/pain.001.001.02/GrpHdr[1]/CtrlSum", "/pain.001.001.02/@Ccy",
                                  "count(/pain.001.001.02)", "", "/pain.001.001.02/*"}) {
    SCOPED_TRACE(unsupported);
    EXPECT_THROW(message->XPathValue(QString::fromLatin1(unsupported)), EBankingError);
  }
}

TEST(BACSepaMessage, AFailedSaveRaisesAndLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Sepa.xml"));
  // One hundred known bytes stand for the file of an earlier save, which must survive the failing
  // one unchanged.
  const QByteArray old(100, 'o');
  writeMessageFile(path, old);
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  // Twenty payments take more than the 2000 bytes allowed below, so the write is bound to hit the
  // limit part of the way through.
  for (int i = 0; i < 20; ++i) message->AddCreditTransfer(transfer(100));

  // The outcome is handed out as a number and checked outside the limit: 1 is the expected error
  // with its code in the text, 2 an error with another text, 0 a save that wrongly went through.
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
  // Neither the target nor the directory may show a trace of the attempt.
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(dir.path()), QStringList());
}

// SaveNew is for a name that must still be free, Save for one that may be taken. Both write the
// same bytes, which the last comparison shows.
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
  // The refused attempt leaves the message usable, so the same object can be written under a free
  // name.
  message->SaveNew(fresh);
  // Save replaces the file SaveNew refused to touch.
  message->Save(path);
  EXPECT_EQ(readFileBytes(fresh), readFileBytes(path));
}

TEST(BACSepaMessage, ALoadedMessageIsVerifiedAsWritten) {
  QTemporaryDir dir;
  QByteArray bytes = readFileBytes(QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml"));
  // Two faults in one edit: the currency attribute is gone and the decimal point is a comma. A
  // replace that finds nothing changes nothing, so the expected lines also prove that both edits
  // took hold.
  bytes.replace("<InstdAmt Ccy=\"EUR\">123.45</InstdAmt>", "<InstdAmt>123,45</InstdAmt>");
  bytes.replace("<BIC>COBADEFFXXX</BIC>", "<BIC>cobadeff</BIC>");
  const QString path = dir.filePath(QStringLiteral("edited.xml"));
  writeMessageFile(path, bytes);
  auto message = CreateBACSepaMessage();
  message->Load(path);
  // The sender's line comes before the payment's, and the currency before the amount. The header
  // still holds 123.45, yet no line speaks of the control sum, because an amount that is no number
  // cannot be added up.
  EXPECT_EQ(message->VerificationText(),
            QStringLiteral("Auftraggeber: Die BIC \"cobadeff\" hat nicht die Form einer BIC.\r\n"
                           "Überweisung 1 an \"Max Mustermann\": Die Währung fehlt.\r\n"
                           "Überweisung 1 an \"Max Mustermann\": Der Betrag \"123,45\" ist keine Zahl."));
}

TEST(BACSepaMessage, TheAttachedOrderSegmentCarriesTheMessageAsItStandsAndTheSendersElements) {
  auto message = CreateBACSepaMessage();
  // Without an attached segment there is none to give out, and a null one is refused rather than
  // taken as a way to detach.
  EXPECT_EQ(message->OrderSegment(), nullptr);
  EXPECT_THROW(message->AttachSegment(nullptr), EBankingError);

  auto segment = std::make_shared<BACSegment>(QStringLiteral("HKCCM"), 1);
  // Attached while the message is still empty, so the check below shows that the sender and the
  // payment added afterwards reach the segment too.
  message->AttachSegment(segment);
  message->SetDebtorAccount(kDebtor);
  message->AddCreditTransfer(transfer(1234500));
  // The same object comes back, not a copy. Elements the caller sets on its own pointer are
  // therefore seen by whoever asks the message for the segment.
  ASSERT_EQ(message->OrderSegment(), segment);

  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(saved);
  // The segment holds the very bytes Save writes, so what is sent and what is on disk cannot
  // differ.
  EXPECT_EQ(segment->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(saved));

  // What the export and the sending write on the segment given back.
  segment->SetElement(QStringLiteral("SEPADescriptor1"), 1, message->Format().descriptor);
  // The message writes decimals with a point and the segment element takes a comma: 1234500 units
  // are 123.45 and become 123,45. XPathValue returns its own string, so the replacement does not
  // touch the message.
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1"),
                      message->XPathValue(kCtrlSum).replace(QLatin1Char('.'), QLatin1Char(',')));
  segment->SetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Waehrung1"), QStringLiteral("EUR"));
  // Asking for the segment again must not wipe the elements set on it in the meantime.
  EXPECT_EQ(message->OrderSegment()->GetElement(QStringLiteral("Summenfeld1"), QStringLiteral("Wert1")),
            QStringLiteral("123,45"));
  EXPECT_EQ(message->OrderSegment()->GetElement(QStringLiteral("SEPADescriptor1"), 1),
            QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"));

  // A message loaded after attaching puts the file's bytes in; one attached later gets them too.
  const QString source = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/example.sepade.pain.001.001.02.xml");
  message->Load(source);
  EXPECT_EQ(segment->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(source));
  auto later = std::make_shared<BACSegment>(QStringLiteral("HKCCM"), 1);
  message->AttachSegment(later);
  EXPECT_EQ(later->GetElementBytes(QStringLiteral("SEPApainMessage1"), 1), readFileBytes(source));
}

// The sender is set from the store's account directly and the payee through SepaAccount::From, so
// both ways of taking over an account are covered.
TEST(BACSepaMessage, AnAccountOfTheContactStoreServesAsDebtorAndCreditor) {
  // The file does not exist and no bank is connected, so the account lives in memory for the
  // length of the test.
  ContactStore store(std::make_shared<ContactStoreFile>(QStringLiteral("/nonexistent/contacts.xml")),
                     std::make_shared<NoBankConnection>());
  auto account = store.CreateAccount();
  account->SetHolderName(kDebtor.holderName);
  // The second name line must not end up in the message: Nm is expected to hold the first name
  // alone.
  account->SetHolderName2(QStringLiteral("Zweigstelle"));
  account->SetIBAN(kDebtor.iban);
  account->SetBIC(kDebtor.bic);

  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(*account);
  message->AddCreditTransfer({SepaAccount::From(*account), 100, QStringLiteral("EUR"), {}, {}});
  EXPECT_EQ(message->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/PmtInf/Dbtr/Nm")), kDebtor.holderName);
  EXPECT_EQ(message->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/PmtInf/DbtrAcct/Id/IBAN")), kDebtor.iban);
  EXPECT_EQ(message->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/CdtrAgt/FinInstnId/BICFI")),
            kDebtor.bic);
  EXPECT_EQ(message->VerificationText(), QString());
}

namespace {

// The message as a bank's reader sees it, read without the program's own loader.
struct IndependentSepaTransfer {
  QString amount, currency, bic, name, iban, purpose;
  // Set when the CdtrAgt element is there at all. An empty bic could otherwise mean a missing
  // element or one without content.
  bool hasAgent = false;
};
struct IndependentSepaBatch {
  // Counts, sums and dates stay as text, so the comparison covers how they are written, for
  // example the two decimals of a sum. One of debtorBic and debtorOther is expected to be filled,
  // depending on whether the sender has a BIC.
  QString id, count, controlSum, date, debtorBic, debtorOther;
  std::vector<IndependentSepaTransfer> transfers;
};
struct IndependentSepaReading {
  // The figures here come from the group header and cover all blocks. A non-empty error means the
  // reading stopped early and the rest is incomplete.
  QString namespaceUri, count, controlSum;
  std::vector<IndependentSepaBatch> batches;
  QString error;
};

// Walks the tokens once and keeps the names of the open elements as a path. Each start tag adds a
// name, each end tag drops one, and text is filed by the full path it is found under, so an
// element in the wrong place is not picked up.
IndependentSepaReading readSepaIndependently(const QByteArray& bytes) {
  IndependentSepaReading reading;
  QXmlStreamReader xml(bytes);
  QStringList path;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // The name without its prefix; the namespace is recorded separately from the root element.
      path << xml.name().toString();
      const QString at = path.join(u'/');
      if (path.size() == 1) reading.namespaceUri = xml.namespaceUri().toString();
      // A block or payment is opened at its start tag, so the text that follows belongs to the
      // last entry of the list. This relies on a start tag being seen before the content, which
      // the token order guarantees.
      if (at == u"Document/CstmrCdtTrfInitn/PmtInf") reading.batches.emplace_back();
      if (at == u"Document/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf") reading.batches.back().transfers.emplace_back();
      if (at == u"Document/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/CdtrAgt") reading.batches.back().transfers.back().hasAgent = true;
      if (xml.name() == u"InstdAmt") {
        reading.batches.back().transfers.back().currency = xml.attributes().value(QStringLiteral("Ccy")).toString();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      path.removeLast();
    } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
      // White space between elements was skipped by the condition above, so indentation does not
      // count as a value.
      const QString at = path.join(u'/');
      const QString text = xml.text().toString();
      const QString group = QStringLiteral("Document/CstmrCdtTrfInitn/GrpHdr/");
      const QString batch = QStringLiteral("Document/CstmrCdtTrfInitn/PmtInf/");
      const QString payment = batch + QStringLiteral("CdtTrfTxInf/");
      if (at == group + QStringLiteral("NbOfTxs")) reading.count = text;
      if (at == group + QStringLiteral("CtrlSum")) reading.controlSum = text;
      // Text of the group header arrives before any block exists, and back() on an empty vector is
      // undefined, so it has to be turned away first.
      if (!at.startsWith(batch)) continue;
      IndependentSepaBatch& b = reading.batches.back();
      if (at == batch + QStringLiteral("PmtInfId")) b.id = text;
      if (at == batch + QStringLiteral("NbOfTxs")) b.count = text;
      if (at == batch + QStringLiteral("CtrlSum")) b.controlSum = text;
      if (at == batch + QStringLiteral("ReqdExctnDt/Dt")) b.date = text;
      if (at == batch + QStringLiteral("DbtrAgt/FinInstnId/BICFI")) b.debtorBic = text;
      if (at == batch + QStringLiteral("DbtrAgt/FinInstnId/Othr/Id")) b.debtorOther = text;
      // The same guard one level down: the head of a block is read before its first payment is
      // opened.
      if (!at.startsWith(payment)) continue;
      IndependentSepaTransfer& t = b.transfers.back();
      // Payment values are appended, because a reader may deliver the text of one element in
      // several pieces.
      if (at == payment + QStringLiteral("Amt/InstdAmt")) t.amount += text;
      if (at == payment + QStringLiteral("CdtrAgt/FinInstnId/BICFI")) t.bic += text;
      if (at == payment + QStringLiteral("Cdtr/Nm")) t.name += text;
      if (at == payment + QStringLiteral("CdtrAcct/Id/IBAN")) t.iban += text;
      if (at == payment + QStringLiteral("RmtInf/Ustrd")) t.purpose += text;
    }
  }
  // The loop ends on malformed XML as it does at the end of the document, so the error has to be
  // asked for to tell the two apart.
  if (xml.hasError()) reading.error = xml.errorString();
  return reading;
}

// For amounts of zero or more. The cents are padded to two digits: 111 gives 1.11 and 5 gives
// 0.05.
QString sepaCentsText(qint64 cents) {
  return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

bool inSepaCharacterSet(const QString& text) {
  // The anchors \A and \z tie the match to the whole text; a $ would let a trailing line feed
  // through. The hyphen stands last in the class and so means itself. An empty text passes.
  static const QRegularExpression set(QStringLiteral("\\A[A-Za-z0-9/?:().,'+ -]*\\z"));
  return set.match(text).hasMatch();
}

// Writes `payments` orders on three execution days (one of them past, so
// today), every seventh without a BIC, validates the file with xmllint and
// reads it back independently.
void checkPaymentsAgainstAnIndependentReading(int payments) {
  const QDate today(2024, 3, 15);
  ScopedFixedClock clock(QDateTime(today, QTime(9, 30)));
  // Payment i takes day i % 3: the first is a week ahead, the second tomorrow, the third two days
  // past. The blocks' order by day thus differs from the order in which the payments are added.
  const QDate days[] = {today.addDays(-2), today.addDays(7), today.addDays(1)};
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  std::vector<SepaCreditTransfer> orders;
  for (int i = 1; i <= payments; ++i) {
    // The last term varies the cents while keeping them whole: payment 1 is 1.12, payment 150 is
    // 1500000 + 1100 + 5000 units, or 150.61.
    SepaCreditTransfer order = transfer(qint64(i) * 10000 + 1100 + (i % 100) * 100,
                                        i % 2 ? QStringLiteral("Rechnung %1 vom 01.03.2024, Kunde 4711/%1").arg(i) : QString());
    order.creditor.holderName = QStringLiteral("Empfaenger Nr. %1").arg(i);
    // The schema takes a payment without a BIC but the verifier reports it, so this check relies
    // on xmllint and does not ask for VerificationText.
    if (i % 7 == 0) order.creditor.bic.clear();
    order.executionDate = days[i % 3];
    orders.push_back(order);
    message->AddCreditTransfer(order);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(path);
  // A fatal failure leaves this function, as the comparisons below would mean little on an invalid
  // file.
  ASSERT_EQ(schemaErrors(path), QString());

  const IndependentSepaReading reading = readSepaIndependently(readFileBytes(path));
  ASSERT_EQ(reading.error, QString());
  EXPECT_EQ(reading.namespaceUri, QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"));
  // The blocks come in the order of their days; in each the orders keep their order.
  std::map<QDate, std::vector<const SepaCreditTransfer*>> byDay;
  // Builds the expected blocks: max moves a past day to today and the map sorts by day. The
  // pointers stay valid because the orders vector does not grow any more.
  for (const SepaCreditTransfer& order : orders) byDay[std::max(order.executionDate, today)].push_back(&order);
  // Has to hold before the loop, which steps through the map once per block and would run past its
  // end if the file had more blocks.
  ASSERT_EQ(reading.batches.size(), byDay.size());
  auto day = byDay.begin();
  qint64 total = 0;
  std::size_t count = 0;
  QSet<QString> ids;
  for (std::size_t b = 0; b < reading.batches.size(); ++b) {
    SCOPED_TRACE(b);
    const IndependentSepaBatch& batch = reading.batches[b];
    EXPECT_EQ(batch.date, day->first.toString(Qt::ISODate));
    EXPECT_EQ(batch.debtorBic, kDebtor.bic);
    EXPECT_TRUE(batch.debtorOther.isEmpty());
    ids.insert(batch.id);
    const std::vector<const SepaCreditTransfer*>& expected = (day++)->second;
    ASSERT_EQ(batch.transfers.size(), expected.size());
    qint64 batchSum = 0;
    for (std::size_t t = 0; t < expected.size(); ++t) {
      const IndependentSepaTransfer& read = batch.transfers[t];
      const SepaCreditTransfer& order = *expected[t];
      // From ten-thousandths to cents. Nothing is lost, since the amounts above are multiples of
      // 100.
      const qint64 cents = order.amount / 100;
      batchSum += cents;
      EXPECT_EQ(read.amount, sepaCentsText(cents));
      EXPECT_EQ(read.currency, QStringLiteral("EUR"));
      EXPECT_EQ(read.hasAgent, !order.creditor.bic.isEmpty());
      EXPECT_EQ(read.bic, order.creditor.bic);
      EXPECT_EQ(read.name, order.creditor.holderName);
      EXPECT_EQ(read.iban, order.creditor.iban);
      EXPECT_EQ(read.purpose, order.remittanceText);
      for (const QString& text : {read.name, read.purpose}) {
        EXPECT_TRUE(inSepaCharacterSet(text)) << text.toStdString();
        // A blank at the end would be easy to miss in the comparison output, so it is asked about
        // by itself.
        EXPECT_FALSE(text.endsWith(u' ')) << text.toStdString();
      }
      EXPECT_LE(read.name.size(), 70);
      EXPECT_LE(read.purpose.size(), 140);
    }
    EXPECT_EQ(batch.count, QString::number(expected.size()));
    EXPECT_EQ(batch.controlSum, sepaCentsText(batchSum));
    total += batchSum;
    count += expected.size();
  }
  // A set holds each ID once, so a repeated one would make it smaller than the number of blocks.
  EXPECT_EQ(ids.size(), qsizetype(reading.batches.size())) << "every block has its own ID";
  EXPECT_EQ(count, std::size_t(payments));
  EXPECT_EQ(reading.count, QString::number(payments));
  EXPECT_EQ(reading.controlSum, sepaCentsText(total));
}

}  // namespace

TEST(BACSepaMessage, OneAndAThousandPaymentsOnSeveralDaysAgreeWithAnIndependentReading) {
  // A single payment gives one block, a thousand fill all three days.
  for (const int payments : {1, 1000}) {
    SCOPED_TRACE(payments);
    checkPaymentsAgainstAnIndependentReading(payments);
  }
}

// About 60 MB; run with --gtest_also_run_disabled_tests.
TEST(BACSepaMessage, DISABLED_AHundredThousandPaymentsAgreeWithAnIndependentReading) {
  checkPaymentsAgainstAnIndependentReading(100000);
}

TEST(BACSepaMessage, EachExecutionDayHasItsOwnPaymentBlockAndAPastDayIsToday) {
  const QDate today(2024, 3, 15);
  ScopedFixedClock clock(QDateTime(today, QTime(9, 30)));
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  // In euros 10.00, 2.00, 0.30, 0.04 and 0.01. The second has no day and the third a past one, so
  // both join the fourth under today with 2.34; the first and the last share the block three days
  // later with 10.01. Altogether that is 12.35.
  const std::pair<QDate, qint64> orders[] = {
      {today.addDays(3), 100000}, {QDate(), 20000}, {today.addDays(-30), 3000}, {today, 400}, {today.addDays(3), 100},
  };
  for (const auto& [day, amount] : orders) {
    SepaCreditTransfer order = transfer(amount);
    order.executionDate = day;
    message->AddCreditTransfer(order);
  }
  EXPECT_EQ(message->VerificationText(), QString());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(path);
  EXPECT_EQ(schemaErrors(path), QString());

  auto loaded = CreateBACSepaMessage();
  loaded->Load(path);
  // XPathValue returns the first match, which would show the first block alone, so the element
  // tree is used to look at both.
  const SepaXmlElement document = parseSepaXml(readFileBytes(path));
  const auto batches = document.child(QStringLiteral("CstmrCdtTrfInitn"))->childrenNamed(QStringLiteral("PmtInf"));
  ASSERT_EQ(batches.size(), 2u);
  // Today's block comes first although the first payment added belongs to the later day: blocks
  // are ordered by date, not by arrival.
  EXPECT_EQ(batches[0]->valueAt({"ReqdExctnDt", "Dt"}), QStringLiteral("2024-03-15"));
  EXPECT_EQ(batches[0]->valueAt({"NbOfTxs"}), QStringLiteral("3"));
  EXPECT_EQ(batches[0]->valueAt({"CtrlSum"}), QStringLiteral("2.34"));
  EXPECT_EQ(batches[1]->valueAt({"ReqdExctnDt", "Dt"}), QStringLiteral("2024-03-18"));
  EXPECT_EQ(batches[1]->valueAt({"NbOfTxs"}), QStringLiteral("2"));
  EXPECT_EQ(batches[1]->valueAt({"CtrlSum"}), QStringLiteral("10.01"));
  EXPECT_NE(batches[0]->valueAt({"PmtInfId"}), batches[1]->valueAt({"PmtInfId"}));
  EXPECT_EQ(loaded->XPathValue(QStringLiteral("/CstmrCdtTrfInitn/GrpHdr/NbOfTxs")), QStringLiteral("5"));
  EXPECT_EQ(loaded->XPathValue(kCtrlSum), QStringLiteral("12.35"));
  EXPECT_EQ(loaded->CreditTransferCount(), 5);
}

TEST(BACSepaMessage, ASenderWithoutBicIsNotProvidedAndAPaymentWithoutBicHasNoAgent) {
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount({kDebtor.holderName, kDebtor.iban, QString()});
  SepaCreditTransfer noBic = transfer(100);
  noBic.creditor.bic.clear();
  message->AddCreditTransfer(noBic);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sepa.xml"));
  message->Save(path);
  EXPECT_EQ(schemaErrors(path), QString());
  const auto value = [&](const char* at) { return message->XPathValue(QString::fromLatin1(at)); };
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/DbtrAgt/FinInstnId/Othr/Id"), QStringLiteral("NOTPROVIDED"));
  EXPECT_EQ(value("/CstmrCdtTrfInitn/PmtInf/DbtrAgt/FinInstnId/BICFI"), QString());
  EXPECT_FALSE(readFileBytes(path).contains("<CdtrAgt>"));
  // The sender's missing BIC is no fault; the payment's still is, read back or not.
  const QString expected = QStringLiteral("Überweisung 1 an \"Max Mustermann\": Die BIC fehlt.");
  EXPECT_EQ(message->VerificationText(), expected);
  auto loaded = CreateBACSepaMessage();
  loaded->Load(path);
  EXPECT_EQ(loaded->VerificationText(), expected);
  // The identification written in place of the sender's BIC must not be read back as a BIC.
  EXPECT_EQ(loaded->DebtorAccount().bic, QString());
}

namespace {

// The text of the n-th (from 0) element of that name replaced.
std::function<void(QByteArray&)> settingSepaElement(const char* name, const char* value, int n = 0) {
  // Name and value are captured as pointers, so they have to be literals or outlive the returned
  // function.
  return [=](QByteArray& bytes) {
    const QByteArray open = QByteArray("<") + name + ">";
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) at = bytes.indexOf(open, at + 1);
    const qsizetype end = bytes.indexOf(QByteArray("</") + name + ">", at);
    ASSERT_TRUE(at >= 0 && end > at) << name;
    // Replaces what lies between the tags and keeps the tags. In "<Dt>2024</Dt>" the text starts
    // at 4 and ends at 8, so 4 bytes go; an empty value leaves an empty element.
    bytes.replace(at + open.size(), end - at - open.size(), value);
  };
}

}  // namespace

// A file loaded to be sent is refused where its schema refuses it (and where
// the banks' rules are narrower than the schema: SLEV and TRF only); values
// at the edge of a rule that the schema takes pass.
TEST(BACSepaMessage, ALoadedFileIsCheckedAsItsSchemaChecksIt) {
  struct Case {
    const char* name;
    bool older;  // the sepade pain.001.001.02 example, else a message the program wrote
    std::function<void(QByteArray&)> damage;
    QString expected;
    // Kept apart from the expected lines because the two verdicts can differ: ChrgBr SHAR gives a
    // line although the newer schema takes it, while the older schema refuses it as well.
    bool schemaRefuses;
  };
  // The block's head without its transfers, as a second block.
  const auto emptyBlockAdded = [](QByteArray& bytes) {
    // Copies from the start of the first block up to its first payment and closes the copy, so the
    // new block has a complete head and nothing else. It keeps the first block's ID, for which no
    // line is expected.
    const qsizetype from = bytes.indexOf("<PmtInf>");
    QByteArray block = bytes.mid(from, bytes.indexOf("<CdtTrfTxInf>") - from) + "</PmtInf>";
    const qsizetype count = block.indexOf("<NbOfTxs>");
    // The copied count and sum would be wrong for an empty block and bring lines of their own, so
    // they are cut out. They stand directly before PmtTpInf.
    block.remove(count, block.indexOf("<PmtTpInf>") - count);  // NbOfTxs and CtrlSum
    // The 9 is the length of "</PmtInf>", so the copy goes in right behind the last block.
    bytes.insert(bytes.lastIndexOf("</PmtInf>") + 9, block);
  };
  const auto replacing = [](QByteArray what, QByteArray by) {
    return [=](QByteArray& bytes) {
      ASSERT_TRUE(bytes.contains(what)) << what.constData();
      // Replaces every occurrence, unlike the function of the same name in the earlier test, which
      // picks one.
      bytes.replace(what, by);
    };
  };
  // The execution date given as a date and time.
  const auto dateAndTime = [](const char* value) {
    return [=](QByteArray& bytes) {
      // The value has to be set first, while the element is still called Dt; after the renaming it
      // would no longer be found.
      settingSepaElement("Dt", value)(bytes);
      bytes.replace("<Dt>", "<DtTm>").replace("</Dt>", "</DtTm>");
    };
  };
  const QString block = QStringLiteral("Zahlungsblock 1: ");
  // The expected texts hold one fault each. The last argument of settingSepaElement counts from 0
  // through the file: for IBAN 0 is the sender, 1 the first payment and 2 the second; for CtrlSum
  // and NbOfTxs 0 is the header and 1 the block. The older format is more lenient in places: it
  // takes a small-letter country code and a block without an ID.
  const Case cases[] = {
      {"CreDtTm with a semicolon", false, settingSepaElement("CreDtTm", "2024-03-01T10:00;00"),
       "Nachricht: Der Erstellungszeitpunkt (CreDtTm) \"2024-03-01T10:00;00\" ist kein Zeitpunkt.", true},
      {"CreDtTm on the 29th of February of 2023", false, settingSepaElement("CreDtTm", "2023-02-29T10:00:00"),
       "Nachricht: Der Erstellungszeitpunkt (CreDtTm) \"2023-02-29T10:00:00\" ist kein Zeitpunkt.", true},
      {"CreDtTm at 24:00:01", false, settingSepaElement("CreDtTm", "2024-03-01T24:00:01"),
       "Nachricht: Der Erstellungszeitpunkt (CreDtTm) \"2024-03-01T24:00:01\" ist kein Zeitpunkt.", true},
      {"CreDtTm of a leap day with a fraction and a zone", false,
       settingSepaElement("CreDtTm", "2024-02-29T23:59:59.5+01:00"), "", false},
      {"CreDtTm at the end of the day", false, settingSepaElement("CreDtTm", "2024-03-01T24:00:00Z"), "", false},
      {"execution date of the 13th month", false, settingSepaElement("Dt", "2024-13-45"),
       block + "Das Ausführungsdatum (ReqdExctnDt/Dt) \"2024-13-45\" ist kein Datum.", true},
      {"execution date and time", false, dateAndTime("2024-03-01T10:00:00"), "", false},
      {"execution date and time without a time", false, dateAndTime("2024-03-01"),
       block + "Der Ausführungszeitpunkt (ReqdExctnDt/DtTm) \"2024-03-01\" ist kein Zeitpunkt.", true},
      {"execution date of the older kind", false, [](QByteArray& bytes) {
         // The 13 is the length of "<ReqdExctnDt>". The Dt child is replaced by a bare date, the
         // way the older format writes it, so the newer one misses its Dt.
         const qsizetype from = bytes.indexOf("<ReqdExctnDt>") + 13;
         bytes.replace(from, bytes.indexOf("</ReqdExctnDt>") - from, "2024-03-01");
       },
       block + "Das Pflichtelement ReqdExctnDt/Dt fehlt.", true},
      {"IBAN with the country in small letters", false, settingSepaElement("IBAN", "de02700202700010108669", 2),
       "Überweisung 2 an \"Max Mustermann\": Die IBAN \"de02700202700010108669\" hat nicht die Form einer IBAN.", true},
      {"IBAN with small letters after the country", false, settingSepaElement("IBAN", "GB29nwbk60161331926819", 2),
       "", false},
      {"blank block CtrlSum", false, settingSepaElement("CtrlSum", " ", 1),
       block + "Die Kontrollsumme (CtrlSum) \"\" ist keine Zahl.", true},
      {"block CtrlSum of letters", false, settingSepaElement("CtrlSum", "hundert", 1),
       block + "Die Kontrollsumme (CtrlSum) \"hundert\" ist keine Zahl.", true},
      {"no PmtInfId", false, settingSepaElement("PmtInfId", ""),
       block + "Die Kennung des Zahlungsblocks (PmtInfId) fehlt.", true},
      {"block without transfers", false, emptyBlockAdded, "Zahlungsblock 2: Es ist keine Überweisung enthalten.", true},
      {"empty block NbOfTxs", false, settingSepaElement("NbOfTxs", "", 1),
       block + "Die Anzahl der Überweisungen (NbOfTxs) \"\" ist keine Zahl.", true},
      {"ChrgBr SHAR", false, settingSepaElement("ChrgBr", "SHAR"),
       block + "Die Entgeltverrechnung (ChrgBr) \"SHAR\" ist nicht erlaubt, nur SLEV.", false},
      {"PmtMtd CHK", false, settingSepaElement("PmtMtd", "CHK"),
       block + "Die Zahlungsart (PmtMtd) \"CHK\" ist nicht erlaubt, nur TRF.", false},
      {"older: as given", true, [](QByteArray&) {}, "", false},
      {"older: IBAN with the country in small letters", true,
       settingSepaElement("IBAN", "de02700202700010108669", 1), "", false},
      {"older: no PmtInfId", true, replacing("<PmtInfId>PMT-0001</PmtInfId>", ""), "", false},
      {"older: execution date of the 13th month", true, settingSepaElement("ReqdExctnDt", "2024-13-01"),
       block + "Das Ausführungsdatum (ReqdExctnDt) \"2024-13-01\" ist kein Datum.", true},
      {"older: ChrgBr SHAR", true, settingSepaElement("ChrgBr", "SHAR"),
       block + "Die Entgeltverrechnung (ChrgBr) \"SHAR\" ist nicht erlaubt, nur SLEV.", true},
  };
  QTemporaryDir dir;
  const QString written = dir.filePath(QStringLiteral("written.xml"));
  {
    // Written once and used as the starting point of all cases of the newer format: two payments
    // of 50.00 in one block.
    auto message = CreateBACSepaMessage();
    message->SetDebtorAccount(kDebtor);
    message->AddCreditTransfer(transfer(500000));
    message->AddCreditTransfer(transfer(500000));
    message->Save(written);
  }
  const QString olderSchema = QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/sepade.pain.001.001.02.xsd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh for each case, so the damage of one case does not carry over into the next.
    QByteArray bytes = readFileBytes(c.older ? kOlderExample : written);
    c.damage(bytes);
    const QString path = dir.filePath(QStringLiteral("damaged.xml"));
    writeMessageFile(path, bytes);
    auto loaded = CreateBACSepaMessage();
    loaded->Load(path);
    EXPECT_EQ(loaded->VerificationText(), c.expected);
    // Holds the table's claim about the schema against xmllint itself, so a case cannot assert a
    // refusal that the schema does not make.
    EXPECT_EQ(!schemaErrors(path, c.older ? olderSchema : kSchema).isEmpty(), c.schemaRefuses);
  }
}

TEST(BACSepaMessage, AFileOfTheOlderFormatStillLoadsWithItsControlSum) {
  const QString older = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/Sepa-sepade-pain.001.001.02.xml");
  auto message = CreateBACSepaMessage();
  // A new message has the newer format; loading switches the object to the format of the file, and
  // with it the descriptor and the path of the control sum.
  EXPECT_EQ(message->Format().descriptor, QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"));
  message->Load(older);
  EXPECT_EQ(message->Format().descriptor, QStringLiteral("sepade.pain.001.001.02.xsd"));
  EXPECT_EQ(message->Format().ControlSumPath(), kOlderCtrlSum);
  EXPECT_EQ(message->XPathValue(message->Format().ControlSumPath()), QStringLiteral("99.99"));
  EXPECT_EQ(message->CreditTransferCount(), 1);
  EXPECT_EQ(message->DebtorAccount().bic, QStringLiteral("TESTDEFF222"));
  EXPECT_EQ(message->VerificationText(), QString());

  // The same file without its control sum is refused by the verifier.
  QByteArray bytes = readFileBytes(older);
  // One cent off the file's single payment of 99.99, so the line has to name both figures.
  bytes.replace("<CtrlSum>99.99</CtrlSum>", "<CtrlSum>99.98</CtrlSum>");
  QTemporaryDir dir;
  const QString edited = dir.filePath(QStringLiteral("edited.xml"));
  writeMessageFile(edited, bytes);
  // A loaded message may be replaced by loading again, though it cannot be edited.
  message->Load(edited);
  EXPECT_EQ(message->VerificationText(),
            QStringLiteral("Nachricht: Die Kontrollsumme (CtrlSum) \"99.98\" ist nicht die Summe der Beträge 99.99."));
}

namespace {

// How messages are cut into runs, for the life of a test.
class ScopedSepaRuns {
 public:
  // The old settings are read in the initializer list, which runs before the body overwrites them.
  // SepaRuns() refers to settings shared by all messages, so objects of this class have to be
  // nested, not overlapped.
  ScopedSepaRuns(std::size_t fromPayments, std::size_t paymentsPerRun)
      : fromPayments_(SepaRuns().fromPayments), paymentsPerRun_(SepaRuns().paymentsPerRun) {
    SepaRuns().fromPayments = fromPayments;
    SepaRuns().paymentsPerRun = paymentsPerRun;
  }
  // Runs when a test leaves early through an ASSERT or an exception too, so the following tests
  // find the settings they expect.
  ~ScopedSepaRuns() {
    SepaRuns().fromPayments = fromPayments_;
    SepaRuns().paymentsPerRun = paymentsPerRun_;
  }
  // A copy would put the old settings back a second time, possibly after someone else had changed
  // them.
  ScopedSepaRuns(const ScopedSepaRuns&) = delete;
  ScopedSepaRuns& operator=(const ScopedSepaRuns&) = delete;

 private:
  const std::size_t fromPayments_;
  const std::size_t paymentsPerRun_;
};

}  // namespace

// A large message is written and checked in runs by worker threads: the file
// and the lines are those the calling thread alone gives, whether a run ends
// with a payment block or in its middle, with payments that take the slow
// ways spread over the runs. A failed write or a character XML cannot hold in
// a run still fails the save.
TEST(BACSepaMessage, RunsOnWorkerThreadsWriteAndCheckALargeMessageAsTheCallingThreadAlone) {
  const QDate today(2024, 3, 15);
  ScopedFixedClock clock(QDateTime(today, QTime(9, 30)));
  auto message = CreateBACSepaMessage();
  message->SetDebtorAccount(kDebtor);
  // Blocks of uneven sizes on five days, the first payment's not the earliest;
  // no day or a past one is today.
  const QDate days[] = {today.addDays(3), today, today.addDays(1), QDate(), today.addDays(-4), today.addDays(3),
                        today.addDays(9)};
  constexpr std::size_t kPayments = 3000;
  for (std::size_t i = 0; i < kPayments; ++i) {
    // Payment i is worth i + 100 cents, so the first is 1.00 and every amount differs; a payment
    // written in the wrong place would change the bytes.
    SepaCreditTransfer order = transfer(qint64(i + 100) * 100, QStringLiteral("Rechnung %1").arg(i));
    order.executionDate = days[i % 7];
    // Nine payments spread over the message each break one rule. Among them are markup to be
    // escaped, a character outside the basic plane, a line break in the text and, as the very last
    // payment, a BIC of the wrong form.
    switch (i) {
      case 5: order.creditor.holderName = QStringLiteral("Jürgen Müller & Söhne"); break;
      case 777: order.remittanceText = QStringLiteral("<Rechnung> \"777\""); break;
      case 1000: order.remittanceText = QStringLiteral("Blumen ") + QString::fromUcs4(U"\U0001F490"); break;
      case 1234: order.currency = QStringLiteral("USD"); break;
      case 1500: order.creditor.holderName = QString(71, u'N'); break;
      case 1800: order.remittanceText = QStringLiteral("Zeile 1\r\nZeile 2"); break;
      case 2001: order.creditor.iban = QStringLiteral("DE03700202700010108669"); break;
      case 2500: order.amount = 0; break;
      case 2999: order.creditor.bic = QStringLiteral("BYLA"); break;
    }
    message->AddCreditTransfer(order);
  }
  QTemporaryDir dir;
  // Saves first and verifies afterwards on the same message, so with runs switched on both steps
  // go through the workers.
  const auto saved = [&](const QString& name) {
    const QString path = dir.filePath(name);
    message->Save(path);
    return std::pair{readFileBytes(path), message->VerificationText()};
  };

  std::pair<QByteArray, QString> alone;
  {
    // No message reaches this many payments, so all the work stays on the calling thread and gives
    // the result to compare with.
    const ScopedSepaRuns never(std::numeric_limits<std::size_t>::max(), 64);
    // The counter keeps rising for the whole process, so just the difference says something.
    const qint64 runsBefore = SepaRuns().runsOnWorkers;
    alone = saved(QStringLiteral("alone.xml"));
    EXPECT_EQ(SepaRuns().runsOnWorkers, runsBefore);
  }
  EXPECT_TRUE(alone.first.contains(QStringLiteral("<Nm>Jürgen Müller &amp; Söhne</Nm>").toUtf8()));
  EXPECT_TRUE(alone.first.contains("<Ustrd>&lt;Rechnung&gt; &quot;777&quot;</Ustrd>"));
  EXPECT_EQ(alone.second.split(QStringLiteral("\r\n")).size(), 9) << "a line per broken payment";

  for (const std::size_t perRun : {std::size_t(1), std::size_t(50), std::size_t(64)}) {
    SCOPED_TRACE(perRun);
    // With a threshold of 1 the 3000 payments are cut up in any case. One payment per run is the
    // extreme; 50 divides 3000 evenly, and 64 leaves a shorter last run.
    const ScopedSepaRuns runs(1, perRun);
    const qint64 runsBefore = SepaRuns().runsOnWorkers;
    const std::pair<QByteArray, QString> inRuns = saved(QStringLiteral("runs.xml"));
    // Written and checked: every run twice.
    EXPECT_EQ(SepaRuns().runsOnWorkers - runsBefore, qint64(2 * ((kPayments + perRun - 1) / perRun)));
    // Compared as a truth value, so a difference does not print two complete files.
    EXPECT_TRUE(inRuns.first == alone.first) << "the written bytes differ";
    EXPECT_EQ(inRuns.second, alone.second);
  }

  const ScopedSepaRuns runs(1, 64);
  const QString full = dir.filePath(QStringLiteral("full.xml"));
  // The message is far larger than 100000 bytes, so writing fails while runs are in progress. The
  // error has to reach the caller of Save with the same text as in a save without workers.
  const int result = testsupport::runWithFileSizeLimit(100000, [&] {
    try {
      message->Save(full);
    } catch (const EBankingError& e) {
      return e.Message().contains(QLatin1String("(Fehler 112)")) ? 1 : 2;
    }
    return 0;
  });
  EXPECT_EQ(result, 1);
  // There was no file of this name before, so after the failure there must be none.
  EXPECT_FALSE(QFile::exists(full));
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(dir.path()), QStringList());

  // Into the block of the day after, in the middle of the message.
  SepaCreditTransfer unwritable = transfer(100, QStringLiteral("Rechnung") + QChar(0x1));
  unwritable.executionDate = today.addDays(1);
  message->AddCreditTransfer(unwritable);
  // The character is met inside a run, so the error has to come back from there to the thread that
  // called Save.
  EXPECT_THROW(message->Save(dir.filePath(QStringLiteral("unwritable.xml"))), EBankingError);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("unwritable.xml"))));
}
