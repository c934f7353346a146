/*
 * Tests how option objects are saved to an XML file or the registry and read back. Most tests
 * build an options object, call Save() or write the stored form by hand, then load a second object
 * and compare, so that a value can only have come through storage. fillWithValues and expectValues
 * are a pair: one sets a value of each supported kind, the other checks the same values after a
 * load. Tests on bad input also read the event log, where load and save problems are reported. The
 * default locale is changed in some tests, because the stored text must not depend on it.
 */
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/settings/VantoRegistryOptions.h"
#include "common/settings/VantoXMLUtils.h"
#include "common/settings/SettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

// Key below the current user's root where the options are expected without a file. Nested objects
// lie in subkeys, for instance "\\Design" for the Design() group.
const QString kProgramKey = QStringLiteral("Software\\Vanto Software\\Zahlora");

// Wraps the body in the root element that a load expects. The body goes in as raw XML, so a caller
// has to escape special characters itself.
QByteArray settingsFile(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalOptions Version=\"2\" Type=\"TGlobalOptions\">" + body +
         "</GlobalOptions>\n";
}

// Gives the properties values that differ from what a fresh object holds, otherwise a property
// that was never stored would still pass. The sidebar size becomes 200 where the default is 160,
// and the column width 250 where it is 100. A value changed here must be changed in expectValues
// and in the golden file too.
void fillWithValues(TTestOptions& o) {
  o.SetTag(3);
  o.SetLastAccount(42);
  o.SetCounter(9007199254740993LL);  // not exact as a double
  o.SetConfirm(false);
  o.SetLastNewTranasctionType(TTestOptions::traDta);
  o.SetPrintOptions(TTestOptions::poProtocol | TTestOptions::poDuplex);
  // A fraction shows up locale mistakes: German formatting would give "0,5", which a reader that
  // expects a point refuses.
  o.SetFactor(0.5);
  o.SetLastAction(QDateTime(QDate(2024, 3, 1), QTime(13, 45, 30)));
  // A leap day, which exists only if the year is stored and read correctly along with it.
  o.SetSince(QDate(2024, 2, 29));
  // Holds an umlaut, an ampersand, angle brackets and quotes, so both the encoding and the XML
  // escaping have to work.
  o.SetFolder(QStringLiteral("/home/user/Überweisungen & <Ablage> \"alt\""));
  o.Design()->SetShowTransactionSidebar(false);
  o.Design()->SetTransactionSidebarSize(200);
  auto* extra = new TTestWideDesign();
  // The options object becomes the Qt parent and so deletes the group with itself.
  extra->setParent(&o);
  extra->SetMargin(7);
  o.SetExtra(extra);
  auto* first = qobject_cast<TTestColumn*>(o.Columns()->Add());
  first->SetCaption(QStringLiteral("Empfänger"));
  first->SetWidth(250);
  // An item of a class of its own, so that the collection is mixed and a load has to choose the
  // class for each item from what is stored.
  auto* amount = new TTestAmountColumn();
  amount->SetCaption(QStringLiteral("Betrag"));
  amount->SetDecimals(3);
  o.Columns()->AddItem(amount);
  o.SetRecentFiles({QStringLiteral("a.txt"), QStringLiteral("b c.txt")});
  o.SetColors({255, 65280});
}

// The ASSERT checks protect the pointer and index uses that follow them. A failing one leaves only
// this function, so the calling test still runs its remaining checks. Pass false for
// withIntegerList when the values came from the registry, where the integer list is not read back.
void expectValues(const TTestOptions& o, bool withIntegerList) {
  EXPECT_EQ(o.Tag(), 3);
  EXPECT_EQ(o.LastAccount(), 42);
  EXPECT_EQ(o.Counter(), 9007199254740993LL);
  EXPECT_FALSE(o.Confirm());
  EXPECT_EQ(o.LastNewTranasctionType(), TTestOptions::traDta);
  EXPECT_EQ(o.PrintOptions(), TTestOptions::poProtocol | TTestOptions::poDuplex);
  EXPECT_EQ(o.Factor(), 0.5);
  EXPECT_EQ(o.LastAction(), QDateTime(QDate(2024, 3, 1), QTime(13, 45, 30)));
  EXPECT_EQ(o.Since(), QDate(2024, 2, 29));
  EXPECT_EQ(o.Folder(), QStringLiteral("/home/user/Überweisungen & <Ablage> \"alt\""));
  EXPECT_FALSE(o.Design()->ShowTransactionSidebar());
  EXPECT_EQ(o.Design()->TransactionSidebarSize(), 200);
  const auto* extra = qobject_cast<TTestWideDesign*>(o.Extra());
  ASSERT_NE(extra, nullptr) << "the option group is made from its stored class";
  EXPECT_EQ(extra->Margin(), 7);
  ASSERT_EQ(o.Columns()->Count(), 2);
  EXPECT_EQ(o.Column(0)->Caption(), QStringLiteral("Empfänger"));
  EXPECT_EQ(o.Column(0)->Width(), 250);
  const auto* amount = qobject_cast<TTestAmountColumn*>(o.Column(1));
  ASSERT_NE(amount, nullptr) << "the item is made from its stored class";
  EXPECT_EQ(amount->Decimals(), 3);
  EXPECT_EQ(o.RecentFiles(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b c.txt")}));
  if (withIntegerList) {
    EXPECT_EQ(o.Colors(), (QList<int>{255, 65280}));
  }
}

// ---------------------------------------------------------------------------

struct RoundTrip {
  // Becomes the last part of the test's name, so it has to be unique among the cases and made of
  // letters, digits or underscores.
  const char* name;
  bool useFile;
  // Default locale while writing. Reading takes the other one of German and C.
  QLocale::Language language;
};

// Joins the shared settings fixture with GoogleTest's parameter interface, so each case also gets
// the fixture's own set-up.
class SettingsRoundTripTest : public SettingsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SettingsRoundTripTest, EveryKindComesBackInAnyLocale) {
  QLocale::setDefault(QLocale(GetParam().language, QLocale::AnyTerritory));
  const QString fileName = GetParam().useFile ? path(QStringLiteral("Zahlora.config")) : QString();
  {
    // The inner block ends the writer's scope before anything is read. The third argument is the
    // number of backup copies, none here, and the last one is false because there is nothing to
    // load yet.
    auto written = TVantoGlobalOptions::Create<TTestOptions>(GetParam().useFile, fileName, 0, false);
    fillWithValues(*written);
    written->Save();
  }
  // Read back in the other locale.
  QLocale::setDefault(GetParam().language == QLocale::German ? QLocale::c() : QLocale(QLocale::German));
  // Here the last argument is true and no Load() follows, so Create itself has to load the values.
  auto read = TVantoGlobalOptions::Create<TTestOptions>(GetParam().useFile, fileName, 0, true);
  // The registry keeps an integer list as values, which are never read back as one.
  expectValues(*read, GetParam().useFile);
  EXPECT_EQ(read->Version(), 2.0);
  EXPECT_EQ(read->AppVersion(), TFile::GetVersionFloat(QString(), false));
}

// The empty prefix keeps the test names short, and the lambda appends the case name instead of an
// index, giving names that end in "/FileGerman".
INSTANTIATE_TEST_SUITE_P(, SettingsRoundTripTest,
                         ::testing::Values(RoundTrip{"FileGerman", true, QLocale::German},
                                           RoundTrip{"FileC", true, QLocale::C},
                                           RoundTrip{"RegistryGerman", false, QLocale::German},
                                           RoundTrip{"RegistryC", false, QLocale::C}),
                         [](const auto& test) { return std::string(test.param.name); });

// Pins the exact text of the file, which a round trip cannot do: a change made to writer and
// reader alike would pass there. German is set so that a locale-dependent number would show up as
// a difference.
TEST_F(SettingsTest, TheFileMatchesTheGoldenFile) {
  QLocale::setDefault(QLocale(QLocale::German));
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  auto options = fileOptions(fileName);
  fillWithValues(*options);
  // Moves the update options away from their defaults, since their section is left out of the file
  // otherwise.
  options->CheckForUpdateOptions()->SetCheckForUpdatesAutomatically(false);
  options->SetRemark(QStringLiteral("never written"));
  options->Save();

  QString written = QString::fromUtf8(readAll(fileName));
  const QString appVersion = FloatToStrInvariant(TFile::GetVersionFloat(QString(), false));
  // The application version changes from build to build, so it is swapped for a fixed mark before
  // comparing.
  written.replace(QStringLiteral("AppVersion=\"%1\"").arg(appVersion), QStringLiteral("AppVersion=\"@AppVersion@\""));
  const QString goldenFile = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/settings/GlobalOptions.xml");
  // With the variable set, the golden file is replaced first and then compared with itself, so
  // such a run passes and the difference has to be judged by looking at the changed file.
  if (qEnvironmentVariableIsSet("ZAHLORA_UPDATE_GOLDEN")) writeAll(goldenFile, written.toUtf8());
  EXPECT_EQ(written.toStdString(), QString::fromUtf8(readAll(goldenFile)).toStdString());
}

// ---------------------------------------------------------------------------
// Where the settings live

TEST_F(SettingsTest, WithoutTheFileTheRegistryIsReadAndTheNextSaveWritesTheFile) {
  Registry::createKey(RegRoot::CurrentUser, kProgramKey + QStringLiteral("\\Design"));
  // Numbers are put in as strings because that is the registry form the reader accepts; a dword
  // would read as missing.
  Registry::setValue(RegRoot::CurrentUser, kProgramKey, QStringLiteral("LastAccount"), RegValue::string("7"));
  Registry::setValue(RegRoot::CurrentUser, kProgramKey + QStringLiteral("\\Design"),
                     QStringLiteral("TransactionSidebarSize"), RegValue::string("90"));
  // The folder does not exist yet, so the save has to make it before it can write.
  const QString fileName = path(QStringLiteral("new folder/Zahlora.config"));

  auto options = fileOptions(fileName);
  options->Load();
  EXPECT_EQ(options->LastAccount(), 7);
  EXPECT_EQ(options->Design()->TransactionSidebarSize(), 90);
  EXPECT_FALSE(QFile::exists(fileName));

  options->Save();
  ASSERT_TRUE(QFile::exists(fileName)) << "the save goes to the file, its folder made";
  // Makes the two sources differ: the file holds 7 and the registry now 8, so the next load shows
  // which one was used.
  Registry::setValue(RegRoot::CurrentUser, kProgramKey, QStringLiteral("LastAccount"), RegValue::string("8"));

  auto again = fileOptions(fileName);
  again->Load();
  EXPECT_EQ(again->LastAccount(), 7) << "the file is read from now on";
  EXPECT_EQ(again->Design()->TransactionSidebarSize(), 90);
}

TEST_F(SettingsTest, ABareFileNameLiesInTheApplicationDataFolderMadeByTheFirstSave) {
  // Made by a save of another test of this process, where one ran before.
  QDir(TPath::GetAppDataPath()).removeRecursively();
  auto options = registryOptions();
  options->SetFileName(QStringLiteral("Zahlora.config"));
  // A name without a folder is completed with the application data path, which already ends in a
  // separator. A name with a folder part, such as the "sub/Zahlora.config" below, is kept as
  // given.
  EXPECT_EQ(options->FileName(), TPath::GetAppDataPath() + QStringLiteral("Zahlora.config"));
  EXPECT_TRUE(options->FileName().startsWith(QDir::homePath())) << options->FileName().toStdString();
  options->Load();
  EXPECT_FALSE(QFileInfo::exists(TPath::GetAppDataPath())) << "a start makes no empty folder";
  options->Save();
  EXPECT_TRUE(QFileInfo(options->FileName()).isFile());
  options->SetFileName(QStringLiteral("sub/Zahlora.config"));
  EXPECT_EQ(options->FileName(), QStringLiteral("sub/Zahlora.config"));
  options->SetFileName(QString());
  EXPECT_TRUE(options->FileName().isEmpty()) << "no file: the registry only";
}

// ---------------------------------------------------------------------------
// What is written and what is read

TEST_F(SettingsTest, ANeverStoredPropertyIsNotWrittenAndOnlyAStringIsReadBack) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  auto options = fileOptions(fileName);
  options->SetRemark(QStringLiteral("remark"));
  options->SetSession(5);
  options->Save();
  const QByteArray content = readAll(fileName);
  EXPECT_FALSE(content.contains("Remark"));
  EXPECT_FALSE(content.contains("Session"));
  EXPECT_FALSE(content.contains("<Name>")) << "a component's name is never stored";

  // Written by hand because Save() leaves both elements out. On loading, the string takes its text
  // from the file, while Session stays 0 in spite of the 9.
  writeAll(fileName, settingsFile("<Remark>from the file</Remark><Session>9</Session>"));
  auto read = fileOptions(fileName);
  read->Load();
  EXPECT_EQ(read->Remark(), QStringLiteral("from the file"));
  EXPECT_EQ(read->Session(), 0);
}

TEST_F(SettingsTest, TheUpdateStateIsWrittenOnlyWhenItDiffersFromItsDefaults) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  auto options = fileOptions(fileName);
  // No online version is known to a fresh object, so nothing counts as newer.
  EXPECT_FALSE(options->IsNewerVersionAvailable());
  options->Save();
  EXPECT_FALSE(readAll(fileName).contains("CheckForUpdateOptions"));

  options->CheckForUpdateOptions()->SetCheckForUpdatesAutomatically(false);
  options->Save();
  EXPECT_TRUE(readAll(fileName).contains("<CheckForUpdateOptions Type=\"TCheckForUpdateOptions\">"));
  auto read = fileOptions(fileName);
  read->Load();
  EXPECT_FALSE(read->CheckForUpdateOptions()->CheckForUpdatesAutomatically());

  // Back at the defaults, the old state must not come back.
  options->CheckForUpdateOptions()->SetCheckForUpdatesAutomatically(true);
  // The earlier file still holds the section with False. Save() has to drop it, otherwise the next
  // load would bring False back although the object is at its defaults.
  options->Save();
  EXPECT_FALSE(readAll(fileName).contains("CheckForUpdateOptions"));
  read = fileOptions(fileName);
  read->Load();
  EXPECT_TRUE(read->CheckForUpdateOptions()->CheckForUpdatesAutomatically());

  // One tenth above the running version is enough to count as newer, whatever that version is.
  read->CheckForUpdateOptions()->SetLatestOnlineVersion(TFile::GetVersionFloat(QString(), false) + 0.1);
  EXPECT_TRUE(read->IsNewerVersionAvailable());
}

TEST_F(SettingsTest, ASectionThatIsMissingReadsAsDefaultsNotAsTheParentsValues) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // Values of the option group at the top, where they do not belong.
  writeAll(fileName, settingsFile("<ShowTransactionSidebar>False</ShowTransactionSidebar>"
                                  "<TransactionSidebarSize>1</TransactionSidebarSize>"
                                  "<LastAccount>4</LastAccount>"));
  // The file has no Design element. A reader that stayed at the top after failing to open that
  // section would pick up False and 1; the correct result is the defaults True and 160.
  auto options = fileOptions(fileName);
  options->Load();
  EXPECT_TRUE(options->Design()->ShowTransactionSidebar());
  EXPECT_EQ(options->Design()->TransactionSidebarSize(), 160);
  EXPECT_EQ(options->LastAccount(), 4) << "after the missing section the top is read again";
  EXPECT_TRUE(options->CheckForUpdateOptions()->IsDefault());
}

// The stored class name decides whether an object is created at all. When no object can be made,
// the property stays null and the load goes on.
TEST_F(SettingsTest, AnOptionGroupIsMadeOnlyFromARegisteredClassThatFitsTheProperty) {
  struct Case {
    const char* type;
    bool made;
  };
  // "noClassname" is what a reader returns where no class name is stored, so it must not be taken
  // for a class.
  for (const Case& c : {Case{"TTestWideDesign", true}, Case{"TTestAmountColumn", false},  // registered, wrong type
                        Case{"TTestDesign", false}, Case{"noClassname", false}}) {
    SCOPED_TRACE(c.type);
    const QString fileName = path(QStringLiteral("Zahlora.config"));
    writeAll(fileName, settingsFile(QByteArray("<Extra Type=\"") + c.type + "\"><Margin>3</Margin></Extra>"));
    auto options = fileOptions(fileName);
    options->Load();
    EXPECT_EQ(options->Extra() != nullptr, c.made);
  }
}

TEST_F(SettingsTest, ItemSectionsNamedByTheirIndexAreRewrittenWithThePrefix) {
  const QString columns = kProgramKey + QStringLiteral("\\Columns");
  // Here the item keys are called just "0" and "1", without the prefix that a save uses.
  Registry::createKey(RegRoot::CurrentUser, columns + QStringLiteral("\\0"));
  Registry::createKey(RegRoot::CurrentUser, columns + QStringLiteral("\\1"));
  Registry::setValue(RegRoot::CurrentUser, columns + QStringLiteral("\\0"), QStringLiteral("Caption"),
                     RegValue::string("Name"));
  Registry::setValue(RegRoot::CurrentUser, columns + QStringLiteral("\\1"), QStringLiteral("Caption"),
                     RegValue::string("IBAN"));
  // Only the second item names its class. The first has no ClassName and is made as the
  // collection's usual item.
  Registry::setValue(RegRoot::CurrentUser, columns + QStringLiteral("\\1"), QStringLiteral("ClassName"),
                     RegValue::string("TTestAmountColumn"));

  auto options = registryOptions();
  options->Load();
  ASSERT_EQ(options->Columns()->Count(), 2);
  EXPECT_EQ(options->Column(1)->Caption(), QStringLiteral("IBAN"));
  options->Save();
  // The whole list is compared, so the keys "0" and "1" must be gone after the save. If they
  // stayed beside the new ones, the same items would be stored twice.
  EXPECT_EQ(Registry::subKeyNames(RegRoot::CurrentUser, columns),
            (QStringList{QStringLiteral("CollectionItem0"), QStringLiteral("CollectionItem1")}));

  auto read = registryOptions();
  read->Load();
  ASSERT_EQ(read->Columns()->Count(), 2);
  EXPECT_EQ(read->Column(0)->Caption(), QStringLiteral("Name"));
  EXPECT_NE(qobject_cast<TTestAmountColumn*>(read->Column(1)), nullptr);
}

TEST_F(SettingsTest, ItemsAlreadyThereAreFilledAndCollectionsMayBeClearedFirst) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  writeAll(fileName, settingsFile("<Columns Type=\"TCollection\"><CollectionItem0><Width>5</Width></CollectionItem0>"
                                  "<CollectionItem1 Type=\"TTestUnknown\"/></Columns>"));
  auto options = fileOptions(fileName);
  // Two items exist before the load. CollectionItem0 fills the first in place instead of adding a
  // third, so the count stays at 2.
  options->Columns()->Add();
  options->Columns()->Add();
  options->Load();
  ASSERT_EQ(options->Columns()->Count(), 2);
  EXPECT_EQ(options->Column(0)->Width(), 5);
  EXPECT_EQ(options->Column(1)->Width(), 100) << "no section for it: left as it was";

  auto cleared = fileOptions(fileName);
  cleared->Columns()->Add();
  // Has to be set before Load(). The item added above is dropped, CollectionItem0 then creates
  // one, and CollectionItem1 creates none because its class is not known, which leaves 1.
  cleared->SetClearCollectionsOnLoad(true);
  cleared->Load();
  EXPECT_EQ(cleared->Columns()->Count(), 1) << "an item of an unknown class is skipped";
}

// ---------------------------------------------------------------------------
// Values that cannot be read

TEST_F(SettingsTest, AValueThatIsNoNumberKeepsItsDefaultAndIsReportedOnce) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // Five values, of which four are unreadable: "12x" is refused as a whole and not cut to 12, and
  // "yes" is no boolean. "FALSE" is accepted, as case does not matter.
  writeAll(fileName, settingsFile("<LastAccount>abc</LastAccount><Counter>12x</Counter><Confirm>yes</Confirm>"
                                  "<Factor>1,5</Factor><Design><ShowTransactionSidebar>FALSE</ShowTransactionSidebar>"
                                  "</Design>"));
  auto options = fileOptions(fileName);
  // Shows that a refused value leaves what the object holds at that moment, 3, and does not reset
  // it to 0.
  options->SetLastAccount(3);
  options->Load();
  EXPECT_EQ(options->LastAccount(), 3);
  EXPECT_EQ(options->Counter(), 0);
  EXPECT_TRUE(options->Confirm());
  // This is the default and not a parsed "1,5": Factor is among the reported properties below, as
  // the comma is refused.
  EXPECT_EQ(options->Factor(), 1.5);
  EXPECT_FALSE(options->Design()->ShowTransactionSidebar());

  const QList<platform::EventLogEntry> entries = events();
  // One entry for each refused value, in the order of reading, which the indexes below rely on.
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0].eventType, platform::EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(entries[0].text, QStringLiteral("Error while reading settings form configuration file \"%1\".\r\n"
                                            "'abc' is not a valid integer value\r\nProperty name: LastAccount")
                                 .arg(fileName));
  EXPECT_TRUE(entries[1].text.endsWith(QStringLiteral("Property name: Counter")));
  EXPECT_TRUE(entries[2].text.endsWith(QStringLiteral("Property name: Confirm")));
  EXPECT_TRUE(entries[3].text.endsWith(QStringLiteral("Property name: Factor")));
}

TEST_F(SettingsTest, AReadErrorHandlerReplacesTheEventLogEntry) {
  Registry::createKey(RegRoot::CurrentUser, kProgramKey);
  Registry::setValue(RegRoot::CurrentUser, kProgramKey, QStringLiteral("LastAccount"), RegValue::string("x1"));
  Registry::setValue(RegRoot::CurrentUser, kProgramKey, QStringLiteral("Tag"), RegValue::dword(5));  // not a string
  auto options = registryOptions();
  QStringList reported;
  // The handler has to be in place before Load(), since the errors occur during it. It gets the
  // property name and the exception, and nothing goes to the event log then.
  options->SetOnReadError([&](IOptionsReaderWriter*, const QString& name, const Exception& e) {
    reported << name + QLatin1Char(':') + e.Message();
  });
  options->Load();
  // The dword in Tag causes no report, because only a string that fails to convert is an error.
  EXPECT_EQ(reported, QStringList{QStringLiteral("LastAccount:'x1' is not a valid integer value")});
  EXPECT_EQ(options->Tag(), 0) << "a value of another type reads as missing";
  EXPECT_TRUE(events().isEmpty());
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideAndTheSettingsStartFromTheirDefaults) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // The XML declaration and its line break take 39 bytes, so 70 bytes end 31 characters into the
  // root tag, just after "Type". The parser meets the end of the data inside a tag.
  const QByteArray truncated = settingsFile("<LastAccount>4</LastAccount>").left(70);
  writeAll(fileName, truncated);

  auto options = fileOptions(fileName);
  options->Load();
  EXPECT_EQ(options->LastAccount(), 0);
  // The copy must equal the damaged file byte for byte, so that a user can still recover settings
  // from it.
  EXPECT_EQ(readAll(fileName + QStringLiteral(".corrupt")), truncated);
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events()[0].eventType, platform::EVENTLOG_WARNING_TYPE);
  EXPECT_TRUE(events()[0].text.contains(fileName + QStringLiteral(".corrupt")));

  options->SetLastAccount(6);
  // With the copy made, the damaged file may be replaced, and the copy has to survive this save
  // and the next load.
  options->Save();
  auto read = fileOptions(fileName);
  read->Load();
  EXPECT_EQ(read->LastAccount(), 6);
  EXPECT_EQ(readAll(fileName + QStringLiteral(".corrupt")), truncated);
}

TEST_F(SettingsTest, AnUnreadableFileThatCannotBeKeptAsideIsNotOverwritten) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // Puts a folder with content where the copy should go. A file can neither replace it nor be
  // created under that name.
  ASSERT_TRUE(QDir().mkpath(fileName + QStringLiteral(".corrupt/in the way")));
  writeAll(fileName, "<GlobalOptions><LastAcc");
  auto options = fileOptions(fileName);
  options->Load();
  options->SetLastAccount(6);
  options->Save();
  // Without a copy the damaged file is the only trace of the user's settings, so Save() has to
  // leave it alone even though LastAccount has changed.
  EXPECT_EQ(readAll(fileName), QByteArray("<GlobalOptions><LastAcc"));
  // The load reports first that it will not overwrite the file, and the refused save comes last.
  ASSERT_EQ(events().size(), 3);
  EXPECT_TRUE(events()[0].text.endsWith(QStringLiteral("it is not overwritten.")));
  EXPECT_TRUE(events()[2].text.startsWith(QStringLiteral("The settings could not be saved")));
}

TEST_F(SettingsTest, AFailedSaveIsReported) {
  // A plain file stands where the folder is needed, so the folder cannot be made.
  writeAll(path(QStringLiteral("plain")), "a file, no folder");
  auto options = fileOptions(path(QStringLiteral("plain/Zahlora.config")));
  // Saving to a file reports a failure in the event log and does not throw.
  EXPECT_NO_THROW(options->Save());
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events()[0].eventType, platform::EVENTLOG_ERROR_TYPE);
  EXPECT_TRUE(events()[0].text.startsWith(QStringLiteral("The settings could not be saved to \"%1\"")
                                              .arg(path(QStringLiteral("plain/Zahlora.config")))));
}

TEST_F(SettingsTest, SavingMakesTheBackupCopiesAskedFor) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // Up to two copies are kept. The first save finds no file and copies nothing, the second keeps
  // the file holding 1 as bak0, and the third keeps the one holding 2 as bak1, so the file itself
  // ends with 3.
  auto options = TVantoGlobalOptions::Create<TTestOptions>(true, fileName, 2, false);
  for (int i = 1; i <= 3; ++i) {
    options->SetLastAccount(i);
    options->Save();
  }
  EXPECT_TRUE(readAll(path(QStringLiteral("Zahlora.bak0.config"))).contains("<LastAccount>1<"));
  EXPECT_TRUE(readAll(path(QStringLiteral("Zahlora.bak1.config"))).contains("<LastAccount>2<"));
  EXPECT_TRUE(readAll(fileName).contains("<LastAccount>3<"));

  // Saving one object alone makes no copy.
  auto single = TVantoGlobalOptions::Create<TTestOptions>(true, path(QStringLiteral("Single.config")), 1, false);
  TTestDesign design;
  single->RegisterObject(&design, QStringLiteral("Layouts"));
  single->Save();
  single->SaveRegisteredObject(&design, QStringLiteral("Layouts"));
  EXPECT_TRUE(readAll(path(QStringLiteral("Single.config"))).contains("<Layouts>"));
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("Single.bak0.config"))));
}

}  // namespace
