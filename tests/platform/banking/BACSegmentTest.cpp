/*
 * Checks how a segment stores its elements, which can be reached by name or by position, and how
 * it is saved as text. Position 1 is the header, so named elements start at 2 in the order they
 * were first set. Reading something absent gives an empty value, while writing by position needs a
 * place that already exists.
 */
#include "platform/banking/BACSegment.h"
#include "platform/banking/BankingError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using platform::banking::BACSegment;
using platform::banking::EBankingError;

// A return segment as a bank sends it: return values with code, reference
// element, text and parameter.
BACSegment returnSegment() {
  // After the code come version 2, number 4 and reference 3.
  BACSegment segment(QStringLiteral("HIRMS"), 2, 4, 3);
  const char* values[][4] = {{"0020", "", "Auftrag ausgeführt.", ""}, {"3040", "", "Es liegen weitere Informationen vor.", "K42"}};
  int n = 1;
  for (const auto& value : values) {
    const QString element = QStringLiteral("Rueckmeldung%1").arg(n++);
    segment.SetElement(element, QStringLiteral("Rueckmeldungscode1"), QString::fromUtf8(value[0]));
    // The empty value still takes a place. It keeps the text at sub-position 3 and the parameter
    // at 4.
    segment.SetElement(element, QStringLiteral("Bezugsdatenelement1"), QString::fromUtf8(value[1]));
    segment.SetElement(element, QStringLiteral("Rueckmeldungstext1"), QString::fromUtf8(value[2]));
    segment.SetElement(element, QStringLiteral("Rueckmeldungsparameter1"), QString::fromUtf8(value[3]));
  }
  return segment;
}

TEST(BACSegmentTest, ReturnValuesAreReadByPositionAfterTheHeader) {
  const BACSegment segment = returnSegment();
  struct Case {
    int element;
    int sub;
    const char* value;
  };
  // The header reads as code, number, version, reference, so 1/2 is 4 and 1/3 is 2, in another
  // order than the constructor takes them. Reading past the end does not throw, so a caller can
  // walk the list until a value is empty.
  const Case cases[] = {
      {1, 1, "HIRMS"}, {1, 2, "4"}, {1, 3, "2"}, {1, 4, "3"},
      {2, 1, "0020"},  {2, 3, "Auftrag ausgeführt."},
      {3, 1, "3040"},  {3, 3, "Es liegen weitere Informationen vor."}, {3, 4, "K42"},
      {4, 1, ""},      {100, 1, ""}, {2, 5, ""},  // past the last: empty, the end of the list
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment.GetElement(c.element, c.sub), QString::fromUtf8(c.value)) << c.element << "/" << c.sub;
  }
  EXPECT_EQ(segment.GetElement(QStringLiteral("Rueckmeldung2"), QStringLiteral("Rueckmeldungsparameter1")), QStringLiteral("K42"));
}

TEST(BACSegmentTest, ElementsAreSetByNameAndKeyAndUnsetOnesReadEmpty) {
  BACSegment segment(QStringLiteral("HKSAL"), 4);
  // HKSAL carries a currency only up to version 4; any name may be set.
  segment.SetElement(QStringLiteral("Waehrung1"), 1, QStringLiteral("EUR"));
  segment.SetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kontonummer1"), QStringLiteral("1234567"));
  segment.SetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kreditinstitutcode1"), QStringLiteral("10010010"));
  // Setting the same name again replaces the value and keeps its place, so Kreditinstitutcode1 is
  // still found at 3/2 below.
  segment.SetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kontonummer1"), QStringLiteral("7654321"));
  segment.SetElementBytes(QStringLiteral("DTADatensatz1"), 1, QByteArray("0128A", 5));
  // This replaces the EUR set above, since names and positions reach the same stored value.
  segment.SetElement(2, 1, QStringLiteral("USD"));  // by position: the first named element

  EXPECT_EQ(segment.GetElement(QStringLiteral("Waehrung1"), 1), QStringLiteral("USD"));
  EXPECT_EQ(segment.GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("Kontonummer1")),
            QStringLiteral("7654321"));
  EXPECT_EQ(segment.GetElement(3, 2), QStringLiteral("10010010"));
  EXPECT_EQ(segment.GetElementBytes(QStringLiteral("DTADatensatz1"), 1), QByteArray("0128A"));
  // An unknown element, like an unknown sub-element of a known one, reads as empty and is not an
  // error.
  EXPECT_EQ(segment.GetElement(QStringLiteral("Zeitraum1"), 1), QString());
  EXPECT_EQ(segment.GetElement(QStringLiteral("AuftraggeberKontoverbindung1"), QStringLiteral("IBAN1")), QString());

  // The header can be read by position but not written.
  EXPECT_THROW(segment.SetElement(1, 1, QStringLiteral("HKXYZ")), EBankingError);      // the header
  EXPECT_THROW(segment.SetElement(9, 1, QStringLiteral("x")), EBankingError);          // no such position
  EXPECT_THROW(segment.SetElement(3, 7, QStringLiteral("x")), EBankingError);          // no such sub-element
  // Waehrung1 was set with the number 1 as key and holds a single value, so it cannot take a named
  // sub-element as well.
  EXPECT_THROW(segment.SetElement(QStringLiteral("Waehrung1"), QStringLiteral("Sub1"), QStringLiteral("x")), EBankingError);
  // The refused calls added nothing: the currency, the account and the DTA record remain.
  EXPECT_EQ(segment.Elements().size(), 3);
}

TEST(BACSegmentTest, SavedTextHasAHeaderLineThenOneLinePerValue) {
  BACSegment segment = returnSegment();
  // Bytes are saved with their length in front, so the two bytes AB become @2@AB. A single value
  // has no sub-name after its element.
  segment.SetElementBytes(QStringLiteral("Daten1"), 1, QByteArray("AB"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("segment.txt"));
  segment.SaveToFile(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Empty values keep their line, ending in a space after the equals sign, and the text is stored
  // as UTF-8.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("HIRMS version=2 number=4 reference=3\n"
                           "Rueckmeldung1/Rueckmeldungscode1 = 0020\n"
                           "Rueckmeldung1/Bezugsdatenelement1 = \n"
                           "Rueckmeldung1/Rueckmeldungstext1 = Auftrag ausgeführt.\n"
                           "Rueckmeldung1/Rueckmeldungsparameter1 = \n"
                           "Rueckmeldung2/Rueckmeldungscode1 = 3040\n"
                           "Rueckmeldung2/Bezugsdatenelement1 = \n"
                           "Rueckmeldung2/Rueckmeldungstext1 = Es liegen weitere Informationen vor.\n"
                           "Rueckmeldung2/Rueckmeldungsparameter1 = K42\n"
                           "Daten1 = @2@AB\n"));
  // Saving does not create a missing folder; it raises an error.
  EXPECT_THROW(segment.SaveToFile(dir.filePath(QStringLiteral("missing/segment.txt"))), EBankingError);
}

}  // namespace
