/*
 * Checks the size records of folders and the columns that display them. A record is loaded from
 * XML attributes, changed by arithmetic, queried by column kind and written back as an XML
 * element; the detailed record marks values it never received as absent, while the basic one
 * computes some of them. A column carries one layout entry per output medium, filled from defaults
 * that depend on its kind, and can be copied or stored in the settings. The helpers turn XML text
 * into attributes and capture the written element through a temporary file.
 */
#include "common/support/VantoSizeData.h"

#include "common/settings/OptionsReaderWriter.h"
#include "common/settings/SettingsSerializer.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/settings/VantoXMLUtils.h"
#include "common/support/VantoUtilsFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The attributes of the single element of Xml.
QXmlStreamAttributes attributesOf(const QString& Xml) {
  QXmlStreamReader reader(Xml);
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement) return reader.attributes();
  }
  // Reached when the text ends or is malformed before an element starts. The failure does not stop
  // the test, so an empty set still has to be returned.
  ADD_FAILURE() << "no element in " << Xml.toStdString();
  return {};
}

TSizeData loaded(const QString& Xml) {
  TSizeData data;
  data.LoadFromAttributes(attributesOf(Xml));
  return data;
}

// What WriteToXML puts into a file.
QString written(const TBasicSizeData& Data, bool WithOptional, const QString& DisplayName = QString()) {
  // Each call gets its own folder, which disappears with its contents on return.
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("sizes.xml")));
  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
  TXMLElementWriter writer;
  // The writer works on the raw handle of the open file, so the QFile must stay open until the
  // text has been read back.
  writer.Output.Handle = file.handle();
  Data.WriteToXML(writer, QStringLiteral("Folder"), WithOptional, DisplayName);
  // The output is buffered; without this flush the end of the element, or all of it, would be
  // missing from the file.
  FlushBuffer(writer.Output);
  // Writing and reading share one file, so reading has to start again at the beginning.
  file.seek(0);
  return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(VantoSizeData, AttributesAreReadWithoutCaseAndWrittenInTheirOrder) {
  // The spelling of the names varies on purpose, and the unknown attribute must be skipped without
  // an error.
  const TSizeData data = loaded(QStringLiteral(
      R"(<d size="4096" ALLOCATED="8192" Files="3" folders="2" Compression="258" cdrom="3000" Wasted="77" Other="x"/>)"));
  EXPECT_EQ(data.Size, 4096);
  EXPECT_EQ(data.Allocated, 8192);
  EXPECT_EQ(data.Files, 3);
  EXPECT_EQ(data.Folders, 2);
  EXPECT_EQ(data.Compression, 2);  // the low byte of 258
  EXPECT_EQ(data.CDSectors, 1);    // 3000 bytes
  EXPECT_EQ(data.Wasted, 77);

  // The CD size is kept in whole sectors, so 3000 bytes come back as 1 * 2048 = 2048. The
  // ampersand in the name is escaped.
  EXPECT_EQ(written(data, true, QStringLiteral("A & B")),
            R"(<Folder name="A &amp; B" Size="4096" Allocated="8192" Wasted="77" CDRom="2048" Files="3" )"
            R"(Folders="2" Compression="2"/>)");
  // Without the optional values, Wasted and CDRom are left out, and an empty display name writes
  // no name attribute.
  EXPECT_EQ(written(data, false), R"(<Folder Size="4096" Allocated="8192" Files="3" Folders="2" Compression="2"/>)");
  // The basic record has no folder count: Folders is dropped on reading, and even with the
  // optional values switched on only three attributes appear.
  TBasicSizeData basic;
  basic.LoadFromAttributes(attributesOf(QStringLiteral(R"(<d Size="5" Allocated="6" Files="7" Folders="9"/>)")));
  EXPECT_EQ(written(basic, true), R"(<Folder Size="5" Allocated="6" Files="7"/>)");

  TSizeData cd;
  cd.CDSectors = 2;  // 4096 bytes
  EXPECT_TRUE(written(cd, true).contains(QStringLiteral(R"(CDRom="4096")")));
}

// A sector has 2048 bytes, and an exact half goes to the even neighbour: 1024 is 0.5 and gives 0,
// 3072 is 1.5 and gives 2, 5120 is 2.5 and gives 2, 7168 is 3.5 and gives 4. One byte more than a
// half, 1025, already rounds up.
TEST(VantoSizeData, CDBytesBecomeSectorsRoundedHalfToEven) {
  const struct {
    qint64 bytes;
    qint64 sectors;
  } cases[] = {{0, 0}, {1023, 0}, {1024, 0}, {1025, 1}, {3000, 1}, {3072, 2}, {5120, 2}, {7168, 4}, {-2048, -1}};
  for (const auto& c : cases) EXPECT_EQ(TSizeData::BytesToSectors(c.bytes), c.sectors) << c.bytes;
}

TEST(VantoSizeData, NumbersThatAreNoNumbersRaise) {
  TSizeData data;
  EXPECT_THROW(data.LoadFromAttributes(attributesOf(QStringLiteral(R"(<d Size="12kB"/>)"))), EConvertError);
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can hold. It must
  // raise and not wrap round to 0.
  EXPECT_THROW(data.LoadFromAttributes(attributesOf(QStringLiteral(R"(<d Files="4294967296"/>)"))), EConvertError);
}

TEST(VantoSizeData, AbsentWastedAndCDSizeReadAsZeroWhileTheBasicRecordComputesThem) {
  const TSizeData data = loaded(QStringLiteral(R"(<d Size="1000" Allocated="4096" Files="2"/>)"));
  // The field itself keeps the marker, and only GetPlainValue turns it into 0. Code that reads the
  // field directly has to handle kAbsent.
  EXPECT_EQ(data.Wasted, TSizeData::kAbsent);
  EXPECT_EQ(data.CDSectors, TSizeData::kAbsent);
  EXPECT_EQ(data.GetPlainValue(vt_Wasted), 0);
  EXPECT_EQ(data.GetPlainValue(vt_CDSize), 0);

  TBasicSizeData basic;
  basic.LoadFromAttributes(attributesOf(QStringLiteral(R"(<d Size="1000" Allocated="4096" Files="2"/>)")));
  // Wasted space is allocated minus size: 4096 - 1000 = 3096.
  EXPECT_EQ(basic.GetPlainValue(vt_Wasted), 3096);
  // The CD size is estimated as half a sector per file on top of the size: 1000 + 2 * 1024 = 3048.
  EXPECT_EQ(basic.GetPlainValue(vt_CDSize), 1000 + 2 * 1024);
  basic.Allocated = 10;
  EXPECT_EQ(basic.GetPlainValue(vt_Wasted), 0);  // never negative
}

TEST(VantoSizeData, PlainValuesPerColumnKind) {
  // Every field gets a different value, so a kind that reads the wrong field is noticed.
  // vt_Percent answers with the size, and vt_CDSize converts sectors to bytes.
  TSizeData data;
  data.Size = 100;
  data.Allocated = 200;
  data.Files = 3;
  data.Folders = 4;
  data.Wasted = 5;
  data.CDSectors = 6;
  data.Hardlinks = 7;
  const struct {
    TViewType kind;
    qint64 value;
  } cases[] = {{vt_Size, 100}, {vt_Percent, 100}, {vt_Alloc, 200}, {vt_Wasted, 5}, {vt_CDSize, 6 * 2048},
               {vt_Files, 3},  {vt_Folders, 4},   {vt_Hardlinks, 7}};
  for (const auto& c : cases) EXPECT_EQ(data.GetPlainValue(c.kind), c.value) << c.kind;

  TBasicSizeData basic;
  // The basic record answers 0 for folders instead of raising, unlike the kinds in the loop below.
  EXPECT_EQ(basic.GetPlainValue(vt_Folders), 0);
  for (TViewType kind : {vt_Hardlinks, vt_Name, vt_UserComment}) {
    try {
      basic.GetPlainValue(kind);
      ADD_FAILURE() << "no exception for " << kind;
    } catch (const EUnknownEnumException& e) {
      // The message names TSizeData even when the basic record raises it.
      EXPECT_EQ(e.Message(), QStringLiteral("Unknown Type in TSizeData.GetPlainValue(%1)").arg(int(kind)));
    }
  }
  EXPECT_THROW(data.GetPlainValue(vt_Owner), EUnknownEnumException);
}

TEST(VantoSizeData, ArithmeticKeepsAbsentValuesAbsent) {
  TSizeData data = loaded(QStringLiteral(R"(<d Size="100" Allocated="200" Files="10" Folders="4" Wasted="50"/>)"));
  data.Compression = 9;
  // The subtraction goes field by field, for example 100 - 30 = 70. A difference exists only when
  // both sides have the value, so Wasted is lost here although this record had 50.
  data.SubtractLoaded(
      attributesOf(QStringLiteral(R"(<d Size="30" Allocated="50" Files="4" Folders="1" CDRom="4096"/>)")));
  EXPECT_EQ(data.Size, 70);
  EXPECT_EQ(data.Allocated, 150);
  EXPECT_EQ(data.Files, 6);
  EXPECT_EQ(data.Folders, 3);
  EXPECT_EQ(data.Wasted, TSizeData::kAbsent);     // absent in what was subtracted
  EXPECT_EQ(data.CDSectors, TSizeData::kAbsent);  // absent here
  EXPECT_EQ(data.Compression, 9);

  data.Wasted = 5;
  // The absent CD size must not be multiplied, or the marker would turn into an ordinary number.
  data.Multiply(3);
  EXPECT_EQ(data.Size, 210);
  EXPECT_EQ(data.Files, 18);
  EXPECT_EQ(data.Folders, 9);
  EXPECT_EQ(data.Wasted, 15);
  EXPECT_EQ(data.CDSectors, TSizeData::kAbsent);

  data.SetAll(0);
  EXPECT_TRUE(data.IsEmpty());
  // SetAll leaves the hard link count at 1, and IsEmpty does not take that as content.
  EXPECT_EQ(data.Hardlinks, 1);
  data.Wasted = TSizeData::kAbsent;
  data.CDSectors = TSizeData::kAbsent;
  EXPECT_TRUE(data.IsEmpty());  // absent counts as 0
  data.Folders = 1;
  EXPECT_FALSE(data.IsEmpty());
}

TEST(VantoSizeData, EqualityComparesTheValuesOfTheLessDetailedRecord) {
  TSizeData a = loaded(QStringLiteral(R"(<d Size="1" Allocated="2" Files="3" Folders="4"/>)"));
  TSizeData b = a;
  b.Folders = 99;  // not compared
  EXPECT_TRUE(a.Equals(b));
  // The hard link count does matter between two detailed records.
  b.Hardlinks = 2;
  EXPECT_FALSE(a.Equals(b));
  TBasicSizeData basic;
  basic.Size = 1;
  basic.Allocated = 2;
  basic.Files = 3;
  // Against a basic record only the values it has are compared, so the differing hard links no
  // longer count. The result is the same from either side.
  EXPECT_TRUE(basic.Equals(b));
  EXPECT_TRUE(b.Equals(basic));
  basic.Files = 4;
  EXPECT_FALSE(basic.Equals(a));
}

TEST(VantoSizeData, DefaultColumnLayout) {
  const struct {
    TViewType kind;
    TAlignment alignment;
    int printerWidth;
    int otherWidth;
    // One flag per output medium, in index order; an empty initializer means hidden everywhere.
    bool visible[kOutputMediaCount];
  } cases[] = {
      {vt_Name, taLeftJustify, 500, 150, {true, false, false, true, false, false}},
      {vt_FullPath, taLeftJustify, 600, 300, {false, true, true, false, true, true}},
      {vt_Size, taRightJustify, 180, 100, {true, true, true, true, true, true}},
      {vt_Percent, taCenter, 160, 100, {true, true, true, true, true, true}},
      {vt_Wasted, taRightJustify, 150, 80, {}},
      {vt_Files, taRightJustify, 110, 60, {true, true, true, true, true, true}},
      {vt_Owner, taLeftJustify, 260, 100, {true, true, true, true, true, true}},
      {vt_PathWithoutName, taLeftJustify, 600, 260, {}},
      {vt_Annotation, taLeftJustify, 500, 300, {true, false, false, false, false, false}},
      {vt_Hardlinks, taRightJustify, 110, 80, {}},
      {vt_SizeChangePercent, taCenter, 170, 100, {}},
      {vt_TitleOfScan, taLeftJustify, 170, 100, {}},
      {vt_UserComment, taRightJustify, 200, 160, {}},
  };
  for (const auto& c : cases) {
    const TColumn column(c.kind);
    EXPECT_EQ(column.ViewType(), c.kind);
    EXPECT_EQ(column.Alignment(), c.alignment) << c.kind;
    // Fatal on purpose, since the loop below indexes the media up to this count.
    ASSERT_EQ(column.Media()->Count(), kOutputMediaCount);
    for (int medium = 0; medium < kOutputMediaCount; ++medium) {
      const TColumnInfo* info = column.Media()->Media(medium);
      // By default the columns stand in the order of their kind values, on every medium.
      EXPECT_EQ(info->Order(), int(c.kind));
      EXPECT_EQ(info->Visible(), c.visible[medium]) << c.kind << " on medium " << medium;
      // Medium 3 is the printer and has widths of its own; the other media share one width.
      EXPECT_EQ(info->Width(), medium == 3 ? c.printerWidth : c.otherWidth) << c.kind << " on medium " << medium;
    }
  }
  // Kinds beyond the table.
  EXPECT_EQ(TColumn::DefaultWidth(40, 3), 170);
  EXPECT_EQ(TColumn::DefaultWidth(40, 0), 100);
  EXPECT_EQ(TColumn().ViewType(), vt_Name);
}

TEST(VantoSizeData, ColumnsAreCopiedAndStoredWithTheirLayout) {
  TColumn source(vt_Files);
  // 77 differs from the default of 60 for this kind, so it shows whether the layout is copied and
  // stored or just built anew.
  source.Media()->Media(2)->SetWidth(77);
  TColumn copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.ViewType(), vt_Files);
  EXPECT_EQ(copy.Alignment(), taRightJustify);
  EXPECT_EQ(copy.Media()->Media(2)->Width(), 77);
  EXPECT_TRUE(copy.Media()->Media(5)->Visible());
  // The copy owns separate media, so later changes to one column do not reach the other.
  EXPECT_NE(copy.Media(), source.Media());
  EXPECT_THROW(copy.Assign(source.Media()), EConvertError);

  EXPECT_NE(TSettingsClasses::Find(QStringLiteral("TColumn")), nullptr);
  EXPECT_NE(TSettingsClasses::Find(QStringLiteral("TColumnInfo")), nullptr);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("columns.config"));
  {
    TXMLOptionsReaderWriter store(file);
    SaveObject(&source, store, QStringLiteral("Column"));
    store.Flush(false);
  }
  TXMLOptionsReaderWriter store(file);
  // Starts as a vt_Name column. Kind, alignment and the visibility on medium 4 all differ from
  // vt_Files and therefore have to come from the store.
  TColumn restored;
  LoadObject(&restored, store, QStringLiteral("Column"));
  EXPECT_EQ(restored.ViewType(), vt_Files);
  EXPECT_EQ(restored.Alignment(), taRightJustify);
  EXPECT_EQ(restored.Media()->Count(), kOutputMediaCount);
  EXPECT_EQ(restored.Media()->Media(2)->Width(), 77);
  // The printer width of vt_Files; a vt_Name column would have 500 here.
  EXPECT_EQ(restored.Media()->Media(3)->Width(), 110);
  EXPECT_TRUE(restored.Media()->Media(4)->Visible());
}

TEST(VantoSizeData, OutputMediaTables) {
  EXPECT_EQ(OutputMediaName(3), QStringLiteral("Printer / PDF Export"));
  EXPECT_EQ(OutputMediaSeparator(0), QStringLiteral("\t"));
  EXPECT_EQ(OutputMediaSeparator(4), QStringLiteral("</td><td>"));
  EXPECT_EQ(OutputMediaSeparator(5), QStringLiteral(";"));
  // Joined without a separator the text still contains blanks, so they belong to the suffixes and
  // a number can be put directly in front.
  EXPECT_EQ(SizeSuffixes().join(QString()), QStringLiteral(" Bytes KB MB GB TB"));
}
