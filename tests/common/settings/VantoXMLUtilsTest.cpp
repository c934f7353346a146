/*
 * Tests the XML options store against real files: a small document is written, opened through the
 * fixture, read or changed, flushed, and then checked as raw bytes or through a second store on
 * the same file. Changes stay in memory until Flush, so checks of the saved text come after it.
 * OpenSection moves a current position that later reads and writes start from, so tests that go on
 * at an outer level first call CloseSection or ResetSection. The final cases leave values aside
 * and cover permissions, the streaming element writer and remote file names.
 */
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/settings/SettingsTestSupport.h"
#include "common/settings/VantoXMLUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "support/FileSizeLimit.h"

#include <QFile>

#include <initializer_list>
#include <sys/stat.h>

namespace {

// Appends raw UTF-16 code units without conversion, so the text may hold a lone surrogate such as
// 0xD800 that a decoder would replace.
QString units(std::initializer_list<char16_t> codeUnits) {
  QString text;
  for (const char16_t u : codeUnits) text += QChar(u);
  return text;
}

// fileName() gives the same path to the store under test, to the raw byte checks and to a second
// store, so what one of them writes the others see.
class XmlStoreTest : public SettingsTest {
 protected:
  QString fileName() const { return path(QStringLiteral("store.xml")); }
  // A store on a file holding Body inside the root element "Settings".
  std::unique_ptr<TXMLOptionsReaderWriter> storeWith(const QByteArray& body) {
    // The file has to be there before the store is constructed, since tests read values straight
    // away without calling LoadFile. The body goes in unescaped and must itself be well-formed
    // XML.
    writeAll(fileName(), "<?xml version=\"1.0\"?><Settings>" + body + "</Settings>");
    // GlobalOptions differs from the root element just written. An existing file has to keep its
    // own root, which the test of nested sections checks in the saved text.
    return std::make_unique<TXMLOptionsReaderWriter>(fileName(), QStringLiteral("GlobalOptions"));
  }
};

TEST_F(XmlStoreTest, BooleansInAnyLetterCaseOrAsNumbers) {
  struct Case {
    const char* text;
    bool defaultValue;
    bool expected;
    bool reported;
  };
  // Where the text can be read as a boolean, the default is the opposite of the expected value, so
  // falling back to it would fail the test. "yes" and the empty text cannot be read: the default
  // comes back and one event is reported.
  for (const Case& c : {Case{"false", true, false, false}, Case{"FALSE", true, false, false},
                        Case{"0", true, false, false}, Case{"tRuE", false, true, false}, Case{"-1", false, true, false},
                        Case{"2.5", false, true, false}, Case{"yes", true, true, true}, Case{"", false, false, true}}) {
    SCOPED_TRACE(c.text);
    auto store = storeWith(QByteArray("<Flag>") + c.text + "</Flag>");
    // Counted after the store is made, so that just the events of the read enter the difference.
    const qsizetype before = events().size();
    EXPECT_EQ(store->ReadBool(QStringLiteral("Flag"), c.defaultValue), c.expected);
    EXPECT_EQ(events().size() - before, c.reported ? 1 : 0);
  }
}

TEST_F(XmlStoreTest, FloatsUseADotInEveryLocale) {
  for (const QLocale::Language language : {QLocale::German, QLocale::C}) {
    // In the German locale 0.5 would normally be printed as 0,5. The C locale comes second and so
    // is the default left behind when the loop ends.
    QLocale::setDefault(QLocale(language));
    auto store = storeWith(QByteArray());
    store->WriteFloat(QStringLiteral("Half"), false, 0.5);
    // Large enough to need an exponent, which is expected as 1E20, with a capital E and no plus
    // sign.
    store->WriteFloat(QStringLiteral("Big"), false, 1e20);
    // With true the value becomes an attribute of the current element, with false a child element.
    // Reading needs the same flag.
    store->WriteFloat(QStringLiteral("Version"), true, 2.25);
    store->Flush(false);
    const QByteArray content = readAll(fileName());
    EXPECT_TRUE(content.contains("<Half>0.5</Half>")) << content.toStdString();
    EXPECT_TRUE(content.contains("<Big>1E20</Big>"));
    EXPECT_TRUE(content.contains("Version=\"2.25\""));
    // A second store has to parse the file, so the values compared below went through text and did
    // not just stay in memory.
    TXMLOptionsReaderWriter read(fileName());
    EXPECT_EQ(read.ReadFloat(QStringLiteral("Half"), false, 0), 0.5);
    EXPECT_EQ(read.ReadFloat(QStringLiteral("Big"), false, 0), 1e20);
    EXPECT_EQ(read.ReadFloat(QStringLiteral("Version"), true, 0), 2.25);
    EXPECT_EQ(read.ReadFloat(QStringLiteral("Missing"), true, 7.5), 7.5);
  }
}

TEST_F(XmlStoreTest, ValueNamesMatchExactlySectionNamesInAnyCase) {
  auto store = storeWith("<LastAccount>5</LastAccount><Design Type=\"TDesignOptions\"><Size>3</Size></Design>");
  // Value names are compared with their case, so lastaccount misses the 5 and gives the default
  // -1. The section look-up below finds Design under the name DESIGN.
  EXPECT_EQ(store->ReadInteger(QStringLiteral("lastaccount"), -1), -1);
  EXPECT_EQ(store->ReadInteger(QStringLiteral("LastAccount"), -1), 5);
  EXPECT_TRUE(store->SectionExists(QStringLiteral("DESIGN")));
  EXPECT_TRUE(store->SectionExists(QString()));
  store->OpenSection(QStringLiteral("Design"), false);
  EXPECT_EQ(store->ReadClassName(), QStringLiteral("TDesignOptions"));
  store->CloseSection();
  // Back at the root, which has no Type attribute, the class name is a fixed fallback text and not
  // an empty one.
  EXPECT_EQ(store->ReadClassName(), QStringLiteral("noClassname"));
}

TEST_F(XmlStoreTest, SectionsNestAndAMissingOneReadsEmptyUntilItIsWritten) {
  auto store = storeWith("<Value>top</Value>");
  // The backslash separates levels, so this one call opens b inside a. ResetSection below goes
  // back to the top whatever the depth.
  store->OpenSection(QStringLiteral("a\\b"), true);
  store->WriteString(QStringLiteral("Value"), QStringLiteral("inner"));
  store->ResetSection();

  // With false, a missing section is entered but not yet made. A read inside it must give the
  // default and must not fall through to the outer Value, which holds "top".
  store->OpenSection(QStringLiteral("x"), false);
  store->OpenSection(QStringLiteral("y"), false);
  EXPECT_EQ(store->ReadString(QStringLiteral("Value"), QStringLiteral("none")), QStringLiteral("none"));
  // The position is y inside x, so the section a, which lies at the top, cannot be found from
  // here.
  EXPECT_FALSE(store->SectionExists(QStringLiteral("a")));
  store->WriteInteger(QStringLiteral("Made"), 1);  // a write makes the sections
  store->CloseSection();
  store->CloseSection();
  // "top" is read only if the two closes went up one level each and the position is the root
  // again.
  EXPECT_EQ(store->ReadString(QStringLiteral("Value"), QString()), QStringLiteral("top"));

  // Opening the root element by its name, while no section is set, enters it.
  store->ResetSection();
  // Section names ignore case, so "settings" matches the root Settings. Were it taken for a
  // missing child section, the read below would give the empty default.
  store->OpenSection(QStringLiteral("settings"), false);
  EXPECT_EQ(store->ReadString(QStringLiteral("Value"), QString()), QStringLiteral("top"));

  // An XML name may not begin with a digit.
  EXPECT_THROW(store->OpenSection(QStringLiteral("0"), true), EVantoException) << "no XML element name";

  store->Flush(false);
  const QByteArray content = readAll(fileName());
  // Two blanks per level below the root: b lies at depth 2 and gets four, Value at depth 3 gets
  // six.
  EXPECT_TRUE(content.contains("<a>\n    <b>\n      <Value>inner</Value>")) << content.toStdString();
  EXPECT_TRUE(content.contains("<x>\n    <y>\n      <Made>1</Made>")) << content.toStdString();
  EXPECT_TRUE(content.contains("<Settings>")) << "an existing file keeps its root element";
}

TEST_F(XmlStoreTest, ErasingASectionKeepsItsClassName) {
  auto store = storeWith("<List Type=\"TMyList\"><Item0>1</Item0><Item1>2</Item1></List>");
  store->OpenSection(QStringLiteral("List"), false);
  // Empties the section but leaves its element and Type attribute, and the section stays open, so
  // the class name can still be read here.
  store->EraseSection();
  EXPECT_FALSE(store->SectionExists(QStringLiteral("Item0")));
  EXPECT_EQ(store->ReadClassName(), QStringLiteral("TMyList"));
  store->CloseSection();
  // DeleteValue takes away the whole List element and finds it by a name in another case, unlike
  // the reads of values.
  store->DeleteValue(QStringLiteral("list"));
  EXPECT_FALSE(store->SectionExists(QStringLiteral("List")));
}

TEST_F(XmlStoreTest, AStringListEndsAtTheFirstMissingEntry) {
  // String1 is left out, so reading ends after String0 and the entry c is not reached.
  auto store = storeWith("<Files><String0>a</String0><String2>c</String2></Files>");
  // The old entry shows that entries found in the file replace the list and are not appended to
  // it.
  QStringList list{QStringLiteral("default")};
  store->OpenSection(QStringLiteral("Files"), false);
  store->ReadStrings(list);
  EXPECT_EQ(list, QStringList{QStringLiteral("a")});
  store->CloseSection();

  // Where the section does not exist, the caller's list is left alone, so defaults put in
  // beforehand survive.
  QStringList untouched{QStringLiteral("default")};
  store->OpenSection(QStringLiteral("Missing"), false);
  store->ReadStrings(untouched);
  store->CloseSection();
  EXPECT_EQ(untouched, QStringList{QStringLiteral("default")});

  store->OpenSection(QStringLiteral("Files"), true);
  store->WriteStrings({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
  store->ReadStrings(list);
  EXPECT_EQ(list, (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
  // The file gave this section no Type. After writing, it carries the store's own class name.
  EXPECT_EQ(store->ReadClassName(), QStringLiteral("TXMLOptionsReaderWriter"));
}

TEST_F(XmlStoreTest, ElementsNoPropertyNamesStayInTheirPlace) {
  // No call below names Retired. It must keep its text and its place between First and Last, while
  // New, which the file lacks, goes to the end.
  auto store = storeWith("<First>1</First><Retired>old</Retired><Last>2</Last>");
  store->WriteInteger(QStringLiteral("First"), 10);
  store->WriteInteger(QStringLiteral("New"), 3);
  // Without indentation the whole document is one line and can be compared byte by byte. The
  // header gains an encoding, and a single line feed ends the file.
  store->SetPrettyPrint(false);
  store->Flush(false);
  EXPECT_EQ(readAll(fileName()).toStdString(),
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Settings><First>10</First>"
                        "<Retired>old</Retired><Last>2</Last><New>3</New></Settings>\n"));
}

TEST_F(XmlStoreTest, BackupCopiesOnlyWhenAskedAndConfigured) {
  auto store = storeWith("<V>1</V>");
  // The three flushes go through count 0 with true, count 1 with false, and then both conditions
  // together. The backup takes "bak0" before the file's ending.
  store->SetBackupCount(0);
  store->Flush(true);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("store.bak0.xml"))));
  store->SetBackupCount(1);
  store->Flush(false);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("store.bak0.xml"))));
  store->Flush(true);
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("store.bak0.xml"))));
}

TEST_F(XmlStoreTest, TheFileIsReadAgainOnlyWhenItChanged) {
  auto store = storeWith("<V>1</V>");
  // Changes the file behind the store's back, so that 1 shows a load that was skipped and 2 a load
  // that took place.
  writeAll(fileName(), "<Settings><V>2</V></Settings>");
  // An ASSERT in a lambda leaves just the lambda: a failure is recorded, but the test goes on.
  const auto setChangeTime = [this](const QDateTime& time) {
    QFile file(fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  };
  FILETIME loaded;
  ASSERT_TRUE(TFile::GetTime(fileName(), loaded, dtLastChange));
  // This is the time of the second write, a moment after the store loaded the file. Adding 1.5
  // seconds stays within the 2-second limit while the two writes lie less than half a second
  // apart; 3 seconds is beyond it.
  const QDateTime loadedTime = FileTimeToLocalDateTime(loaded);
  setChangeTime(loadedTime.addMSecs(1500));
  store->LoadFile();
  EXPECT_EQ(store->ReadInteger(QStringLiteral("V"), 0), 1) << "within 2 seconds: the same file";
  setChangeTime(loadedTime.addSecs(3));
  store->LoadFile();
  EXPECT_EQ(store->ReadInteger(QStringLiteral("V"), 0), 2);
}

TEST_F(XmlStoreTest, APathIsStoredWithItsTokenAndARetiredValueIsDeleted) {
  auto store = storeWith("<Marked><Retired>4</Retired></Marked>");
  TTestMarkedOptions marked;
  // The name is appended without a separator, so GetAppDataPath has to end with a slash.
  const QString folder = TPath::GetAppDataPath() + QStringLiteral("Export");
  marked.SetFolder(folder);
  // The file already holds 4 and the object now 5, so a missing element after the save proves a
  // deletion and not merely a skipped write.
  marked.SetRetired(5);
  // The look-up of an attribute ignores the case of the property name: folder finds Folder.
  EXPECT_TRUE(TRTTI::HasAttribute<TVantoPathAttribute>(&marked, QStringLiteral("folder")));
  EXPECT_FALSE(TRTTI::HasAttribute<TVantoPathAttribute>(&marked, QStringLiteral("Retired")));
  SaveProperties(&marked, *store, QStringLiteral("Marked"));
  store->OpenSection(QStringLiteral("Marked"), false);
  EXPECT_EQ(store->ReadString(QStringLiteral("Folder"), QString()),
            QStringLiteral("%SF_APPDATA%/Vanto Software/Zahlora/Export"));
  EXPECT_FALSE(store->SectionExists(QStringLiteral("Retired")));
  store->CloseSection();

  TTestMarkedOptions read;
  // Loading puts the real folder back in place of the token, so the object sees the same path as
  // before the save.
  LoadProperties(&read, *store, QStringLiteral("Marked"));
  EXPECT_EQ(read.Folder(), folder);
}

TEST_F(XmlStoreTest, EveryStringReadsBackExactly) {
  const QString values[] = {
      units({u'a', 0xD800, u'b'}),  // a lone surrogate
      units({0xDC00, u'x'}),
      units({0x0001}),
      units({0x000B}),
      units({0xFFFF}),
      units({u'a', 0xFFFE}),
      QStringLiteral("x\r\ny"),
      QStringLiteral("\r"),
      QStringLiteral("  "),  // blanks only, which a parser drops
      QStringLiteral("\t"),
      QStringLiteral("\r\n"),
      QStringLiteral("\u00A0"),
      QStringLiteral(" lead and trail "),
      QStringLiteral("C:\\Temp\\u0041"),
      QStringLiteral("\\u0041\\") + units({0x0001}),
      QStringLiteral("\U0001F600 <&>\"'"),
      QString(),
  };
  // Indenting puts blanks and line breaks between elements, and none of them may get into a value
  // or be taken for one.
  for (const bool pretty : {true, false}) {
    SCOPED_TRACE(pretty ? "indented" : "not indented");
    auto store = storeWith(QByteArray());
    store->SetPrettyPrint(pretty);
    QStringList list;
    for (int i = 0; i < int(std::size(values)); ++i) {
      // The values go both ways, singly here and together through WriteStrings below, so that both
      // forms of storage are tested.
      store->WriteString(QStringLiteral("V%1").arg(i), values[i]);
      list << values[i];
    }
    store->OpenSection(QStringLiteral("List"), true);
    store->WriteStrings(list);
    store->CloseSection();
    store->Flush(false);

    TXMLOptionsReaderWriter read(fileName());
    EXPECT_TRUE(read.ParseError().isEmpty()) << read.ParseError().toStdString();
    for (int i = 0; i < int(std::size(values)); ++i) {
      // The default "missing" tells the stored empty text, V16, from a value that was lost.
      EXPECT_EQ(read.ReadString(QStringLiteral("V%1").arg(i), QStringLiteral("missing")), values[i]) << "V" << i;
    }
    QStringList readList;
    read.OpenSection(QStringLiteral("List"), false);
    read.ReadStrings(readList);
    EXPECT_EQ(readList, list);
  }
  // Values XML can hold stay plain; the others are marked.
  const QString content = QString::fromUtf8(readAll(fileName()));
  EXPECT_TRUE(content.contains(QStringLiteral("<V13>C:\\Temp\\u0041</V13>"))) << content.toStdString();
  // A parser would turn a bare CR LF into LF, so the carriage return is written as a character
  // reference; the line feed may stand as it is.
  EXPECT_TRUE(content.contains(QStringLiteral("<V6>x&#13;\ny</V6>")));
  EXPECT_TRUE(content.contains(QStringLiteral("<V0 Encoding=\"escaped\">a\\ud800b</V0>")));

  // A marked value written again as plain text loses its mark.
  auto store = std::make_unique<TXMLOptionsReaderWriter>(fileName());
  store->WriteString(QStringLiteral("V0"), QStringLiteral("plain"));
  store->Flush(false);
  EXPECT_TRUE(readAll(fileName()).contains("<V0>plain</V0>"));
}

TEST_F(XmlStoreTest, ASaveTheXmlWriterRefusesLeavesTheOldFile) {
  auto store = storeWith("<V>1</V>");
  const QByteArray before = readAll(fileName());
  store->WriteInteger(QStringLiteral("V"), 2);
  // The class name goes into the Type attribute, where XML has no way to hold 0x0001, so the whole
  // save fails.
  store->WriteClassName(units({u'T', 0x0001}));  // no value: never escaped
  const qsizetype eventsBefore = events().size();
  store->Flush(false);
  // The valid change of V to 2 must not reach the disk either: a save replaces the file as a whole
  // or leaves it alone.
  EXPECT_EQ(readAll(fileName()), before);
  ASSERT_EQ(events().size(), eventsBefore + 1);
  EXPECT_TRUE(events().last().text.contains(QStringLiteral("could not be saved"))) << events().last().text.toStdString();
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir.path()).isEmpty());
}

TEST_F(XmlStoreTest, AFullDiskLeavesTheOldFileAndIsReported) {
  auto store = storeWith("<V>old</V>");
  const QByteArray before = readAll(fileName());
  // 200000 characters against 100000 bytes above the old size: the limit is hit whatever else the
  // file contains.
  store->WriteString(QStringLiteral("V"), QString(200000, QLatin1Char('n')));
  // The checks inside answer through the return value: 1 for a wrong number of events, 2 for a
  // message without "disk", 0 for success.
  const int result = testsupport::runWithFileSizeLimit(before.size() + 100000, [&] {
    const qsizetype eventsBefore = events().size();
    store->Flush(false);
    if (events().size() != eventsBefore + 1) return 1;
    return events().last().text.contains(QStringLiteral("disk")) ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readAll(fileName()), before);
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir.path()).isEmpty());
}

TEST_F(XmlStoreTest, TheFolderIsMadeByTheFirstSaveAndANewFileIsPrivate) {
  const QString folder = path(QStringLiteral("new/sub"));
  const QString file = folder + QStringLiteral("/store.xml");
  TXMLOptionsReaderWriter store(file);
  EXPECT_EQ(store.ReadString(QStringLiteral("V"), QStringLiteral("none")), QStringLiteral("none"));
  // Constructing a store and reading from it must not create the folder; that waits for the save.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new"))));
  store.WriteString(QStringLiteral("V"), QStringLiteral("x"));
  store.Flush(false);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
  // others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(XmlStoreTest, TheElementWriterStreamsElementsWithEscapedAttributes) {
  QFile file(path(QStringLiteral("sizes.xml")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  TXMLElementWriter writer;
  writer.Output.Handle = file.handle();
  writer.LineBreak = lbCRLF;
  TXMLAttributes attributes;
  attributes.Add(QStringLiteral("Name"), QStringLiteral("A & B \"<neu>\""));
  WriteStartElement(writer, QStringLiteral("Folder"), &attributes);
  // The list is used again, and without clearing it File would carry Name as well.
  attributes.Clear();
  attributes.Add(QStringLiteral("Size"), QStringLiteral("12"));
  WriteElement(writer, QStringLiteral("File"), &attributes);
  WriteEndElement(writer, QStringLiteral("Folder"));
  // An element without content was <File .../> so far; from here on it gets a start and an end
  // tag. The setting may change between elements.
  writer.AllowShortForm = false;
  WriteElement(writer, QStringLiteral("Empty"), nullptr);
  // The writer buffers and writes to the raw handle, so this has to come before the file is closed
  // or the buffered text would be lost.
  FlushBuffer(writer.Output);
  file.close();
  EXPECT_EQ(readAll(file.fileName()).toStdString(),
            "<Folder Name=\"A &amp; B &quot;&lt;neu&gt;&quot;\">\r\n<File Size=\"12\"/>\r\n</Folder>\r\n"
            "<Empty></Empty>\r\n");
}

TEST_F(XmlStoreTest, ANetworkFileOfAnotherComputerIsRemote) {
  EXPECT_FALSE(TXMLOptionsReaderWriter(fileName()).IsRemote());
  EXPECT_TRUE(TXMLOptionsReaderWriter(QStringLiteral("//zahlora-test-server/share/Zahlora.config")).IsRemote());
  // A share under this computer's own name is local although it is written in the network form.
  const QString local = QStringLiteral("//%1/share/Zahlora.config").arg(GetComputerNameText());
  EXPECT_FALSE(TXMLOptionsReaderWriter(local).IsRemote());
}

}  // namespace
