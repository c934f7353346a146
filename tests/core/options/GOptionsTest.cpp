/*
 * Tests how the program's settings get their initial values, are loaded and saved in a settings
 * file or the registry, and how the option groups for exports, printing and reports behave. The
 * fixture points the registry into a temporary folder and replaces the printer list, so the
 * settings objects its helpers create work on the test's own data. One test drives a table of
 * options through Qt's property system. The tests of the DTAZV number let several settings
 * objects, and in one case two child processes, share one file, because a number held in memory
 * may be older than the stored one.
 */
#include "core/options/GOptions.h"

#include "core/database/DbComponents.h"
#include "core/report/ReportEngine.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/settings/VantoXMLUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "common/files/FileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

// The registry folders, the printer list and the selected printer belong to the whole process, so
// TearDown puts them back for the next test. The PDF output is not among them: the test that sets
// it also clears it.
class GlobalOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
    // An empty list and an empty default name keep the machine's own printers out of the results.
    TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  }
  void TearDown() override {
    TPrinterList::Install({});
    platform::PrintService::selectPrinter(QString());
    Registry::setRootDirectories({}, {});
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  // Settings kept in fileName. With load false the stored settings are not read, which is enough
  // when a test just needs a first Save to create the file. The third argument stays 0 here; the
  // test of the backups calls Create itself with 2 and then finds a .bak0 file.
  static std::unique_ptr<TGlobalOptions> fileOptions(const QString& fileName, bool load) {
    return TVantoGlobalOptions::Create<TGlobalOptions>(true, fileName, 0, load);
  }
  static std::unique_ptr<TGlobalOptions> registryOptions(bool load) {
    return TVantoGlobalOptions::Create<TGlobalOptions>(false, QString(), 0, load);
  }

  // Removed with its content when the fixture is destroyed, which is after TearDown has pointed
  // the registry elsewhere.
  QTemporaryDir dir;
};

// ---------------------------------------------------------------------------

TEST_F(GlobalOptionsTest, AFreshSettingsFileMatchesTheGoldenFile) {
  // The LastAction dates start as today's date, so without a fixed clock the written file would
  // differ from the golden file on any other day.
  const platform::ScopedFixedClock clock(QDateTime(QDate(2026, 1, 15), QTime(9, 30)));
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  fileOptions(fileName, true)->Save();

  QString written = QString::fromUtf8(filetest::readFile(fileName));
  const QString appVersion = FloatToStrInvariant(TFile::GetVersionFloat(QString(), false));
  // The version changes with the program, so it is replaced by a fixed mark before the text is
  // compared or stored as the new golden file.
  written.replace(QStringLiteral("AppVersion=\"%1\"").arg(appVersion), QStringLiteral("AppVersion=\"@AppVersion@\""));
  const QString goldenFile = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/settings/FreshGlobalOptions.xml");
  // With this variable set the golden file is rewritten from the current output first, so the
  // comparison below then reads back what was just written and says nothing about a change.
  if (qEnvironmentVariableIsSet("ZAHLORA_UPDATE_GOLDEN")) {
    EXPECT_TRUE(filetest::writeFile(goldenFile, written.toUtf8()));
  }
  EXPECT_EQ(written.toStdString(), QString::fromUtf8(filetest::readFile(goldenFile)).toStdString());
  EXPECT_EQ(QFile::permissions(fileName), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser);
}

TEST_F(GlobalOptionsTest, AnOlderReadableSettingsFileAndItsBackupsBecomeTheOwnersOnly) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  fileOptions(fileName, false)->Save();
  // In Qt's flags 0x6000 and 0x0600 are read and write for owner and user, 0x0040 is read for the
  // group and 0x0004 read for others. The file therefore starts out readable by everybody.
  ASSERT_TRUE(QFile::setPermissions(fileName, QFileDevice::Permissions(0x6644)));
  auto options = TVantoGlobalOptions::Create<TGlobalOptions>(true, fileName, 2, true);
  // This save meets an existing file with wide permissions. Both the new file and the backup made
  // of the old one must end up narrow, or the old settings would stay readable through the backup.
  options->Save();
  const QFileDevice::Permissions ownerOnly =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  EXPECT_EQ(QFile::permissions(fileName), ownerOnly);
  EXPECT_EQ(QFile::permissions(path(QStringLiteral("Zahlora.bak0.config"))), ownerOnly);
}

// Every stored option: its initial value, whether a save writes it with that
// value, and a stale registry value that a save removes once the option is
// back at its declared default.
struct StoredOption {
  // An empty group means the option belongs to the settings object itself; otherwise it is the
  // name of the property that holds the group, and also the name of its registry subkey.
  const char* group;
  const char* property;
  QVariant initial;
  bool writtenWhenInitial;
  // A null staleText leaves the row out of the second half of the test. Otherwise staleValue is
  // what loading that text must give, which may differ from the text: a stored "0" for the
  // DtaOptions cover sheets loads as 1.
  const char* staleText = nullptr;
  QVariant staleValue = {};
};

QObject* groupOf(TGlobalOptions& options, const char* group) {
  if (!*group) return &options;
  return options.property(group).value<QObject*>();
}

QString keyOf(const TGlobalOptions& options, const char* group) {
  return *group ? options.RegPath() + QLatin1Char('\\') + QLatin1String(group) : options.RegPath();
}

// An enum is turned into an int, because the table holds plain ints and a QVariant of the enum's
// own type would not be the same kind of value.
QVariant valueOf(QObject* object, const char* property) {
  const QMetaProperty p = object->metaObject()->property(object->metaObject()->indexOfProperty(property));
  const QVariant value = p.read(object);
  return p.isEnumType() ? QVariant(value.toInt()) : value;
}

// The assertion leaves this helper alone, not the calling test, so the loop over the table goes on
// with the next row after a failed write.
void setValue(QObject* object, const char* property, const QVariant& value) {
  const QMetaProperty p = object->metaObject()->property(object->metaObject()->indexOfProperty(property));
  QVariant typed = value;
  if (p.isEnumType()) {
    // The variant is created with the enum's own type and its storage is then filled through an
    // int pointer. This relies on the enum being stored as an int; one with a smaller underlying
    // type would be written past its end.
    typed = QVariant(p.metaType());
    *static_cast<int*>(typed.data()) = value.toInt();
  }
  ASSERT_TRUE(p.write(object, typed)) << property;
}

// Runs in two halves over the same table. First a fresh object must show the initial values, and a
// save must write just the rows marked for it. Then stale texts are put into the registry, loaded,
// set back to the initial values and saved, after which they must be gone.
TEST_F(GlobalOptionsTest, InitialValuesAndDeclaredDefaults) {
  const platform::ScopedFixedClock clock(QDateTime(QDate(2026, 1, 15), QTime(9, 30)));
  const QString documents = TPath::SpecialFolderToken(SF_PERSONAL) + QLatin1Char('/');
  const QString reports = QStringLiteral("%SF_APPDATA%/Vanto Software/Zahlora/Reports/");
  const QDate today(2026, 1, 15);
  const StoredOption table[] = {
      {"", "LastAccount", -1, true},
      {"", "InitialFrame", -1, false, "1", 1},
      {"", "LastNewTranasctionType", int(traSepa), true},
      {"Design", "ShowTransactionSidebar", true, false, "0", false},
      {"Design", "TransactionSidebarSize", 160, false, "90", 90},
      {"Design", "AccountSidebarSize", 160, false, "200", 200},
      {"ZipFile", "Enabled", false, false, "1", true},
      {"ZipFile", "Password", QString(), true},
      {"ZipFile", "Method", int(TZipOptions::esPKStandard), false, "3", int(TZipOptions::esAES256)},
      {"DtaZVOptions", "FileName", QStringLiteral("DTAZV.TXT"), true},
      {"DtaZVOptions", "Path", documents, true},
      {"DtaZVOptions", "IncrementalID", 0, false, "17", 17},
      {"DtaZVOptions", "LastAction", today, true},
      {"DtaZVOptions", "NumberReports", 1, false, "2", 2},
      {"SepaOptions", "FileName", QStringLiteral("Sepa.xml"), true},
      {"SepaOptions", "Path", documents, true},
      {"SepaOptions", "LastAction", today, true},
      {"SepaOptions", "NumberReports", 1, false, "3", 3},
      {"DtaOptions", "FileName", QStringLiteral("DTAUS0.TXT"), true},
      {"DtaOptions", "Path", documents, true},
      {"DtaOptions", "LastAction", today, true},
      {"DtaOptions", "NumberReports", 1, false, "0", 1},  // a stored 0 would print no cover sheets
      {"ReportOptions", "ReportDirectory", reports, true},
      {"ReportOptions", "ListReportFilename", QStringLiteral("TransactionList.fr3"), true},
      {"Database", "FilePath", QString(), true},
      {"Database", "ConnectionString", QString(), true},
  };
  {
    // The block destroys the fresh object before the stale values are written, so the second half
    // works with newly created objects.
    auto fresh = registryOptions(true);
    for (const StoredOption& row : table) {
      SCOPED_TRACE(std::string(row.group) + "." + row.property);
      EXPECT_EQ(valueOf(groupOf(*fresh, row.group), row.property), row.initial);
    }
    // Taking a number raises the counter from 0 to 1. It is set back to 0 before the save, since
    // the table expects IncrementalID to be left unwritten at its initial value.
    EXPECT_EQ(fresh->DtaZVOptions()->GetNextIncrementalID(), 1) << "the first DTAZV file";
    fresh->DtaZVOptions()->SetIncrementalID(0);
    fresh->Save();
    for (const StoredOption& row : table) {
      SCOPED_TRACE(std::string(row.group) + "." + row.property);
      // An option may be stored as text or as binary data, so it counts as written if either read
      // finds a value under its name.
      const bool written = Registry::readString(RegRoot::CurrentUser, keyOf(*fresh, row.group),
                                                QLatin1String(row.property)).has_value() ||
                           Registry::readBinary(RegRoot::CurrentUser, keyOf(*fresh, row.group),
                                                QLatin1String(row.property)).has_value();
      EXPECT_EQ(written, row.writtenWhenInitial);
    }
  }
  // This object is created without loading and serves just to give the registry path.
  const QString regPath = registryOptions(false)->RegPath();
  for (const StoredOption& row : table) {
    if (!row.staleText) continue;
    const QString key = *row.group ? regPath + QLatin1Char('\\') + QLatin1String(row.group) : regPath;
    Registry::setValue(RegRoot::CurrentUser, key, QLatin1String(row.property), RegValue::string(row.staleText));
  }
  auto stale = registryOptions(true);
  for (const StoredOption& row : table) {
    if (!row.staleText) continue;
    SCOPED_TRACE(std::string(row.group) + "." + row.property);
    EXPECT_EQ(valueOf(groupOf(*stale, row.group), row.property), row.staleValue);
    // Setting the option back is not enough: a save that merely skipped default values would leave
    // the old text in place. For the cover sheets the value is already 1 here, yet the stored "0"
    // must still go.
    setValue(groupOf(*stale, row.group), row.property, row.initial);
  }
  stale->Save();
  for (const StoredOption& row : table) {
    if (!row.staleText) continue;
    SCOPED_TRACE(std::string(row.group) + "." + row.property);
    EXPECT_FALSE(Registry::readString(RegRoot::CurrentUser, keyOf(*stale, row.group), QLatin1String(row.property)))
        << "the stale value would come back on the next load";
  }
}

TEST_F(GlobalOptionsTest, LoadingIsCountedAndAnUnmatchedEndRaises) {
  auto options = registryOptions(false);
  EXPECT_FALSE(options->IsLoading());
  // Two begins and one end leave the count at 1, so the object still reports loading; a plain flag
  // would already have been cleared.
  options->BeginLoading();
  options->BeginLoading();
  options->EndLoading();
  EXPECT_TRUE(options->IsLoading());
  options->EndLoading();
  EXPECT_FALSE(options->IsLoading());
  try {
    options->EndLoading();
    FAIL() << "no exception";
  } catch (const EVantoException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Loading alread 0"));
  }
  EXPECT_FALSE(options->IsLoading());
  // If the failed end had lowered the count to -1, this begin would bring it just to 0 and
  // IsLoading would be false.
  options->BeginLoading();
  EXPECT_TRUE(options->IsLoading()) << "the counter stayed at 0";
}

TEST_F(GlobalOptionsTest, ExportFoldersAreKeptAsTokensAndFallBackToTheDocumentsFolder) {
  auto options = registryOptions(false);
  TDtaOptions& dta = *options->DtaOptions();
  const QString documents = GetSpecialFolderPath(SF_PERSONAL);
  EXPECT_EQ(dta.GetExpandedPath(), documents + QLatin1Char('/'));
  // The setter replaces the documents folder at the front by its token, and the getter puts the
  // real folder back. Path holds the token form, so the stored setting does not depend on where
  // that folder lies.
  dta.SetExpandedPath(documents + QStringLiteral("/Bank/"));
  EXPECT_EQ(dta.Path(), TPath::SpecialFolderToken(SF_PERSONAL) + QStringLiteral("/Bank/"));
  EXPECT_EQ(dta.GetExpandedPath(), documents + QStringLiteral("/Bank/"));
  // An empty path is replaced when it is expanded, giving the documents folder with a closing
  // slash.
  dta.SetPath(QString());
  EXPECT_EQ(dta.GetExpandedPath(), documents + QLatin1Char('/'));
  EXPECT_FALSE(dta.GetExpandedPath().contains(QLatin1Char(':')));
}

TEST_F(GlobalOptionsTest, PrinterNameSelectsOnlyAListedPrinter) {
  TPrintReportOptions report;
  TPrinterList::Install({[] { return QStringList{}; }, [] { return QString(); }});
  EXPECT_FALSE(report.HasPrinters());
  EXPECT_EQ(report.PrinterName(), QString()) << "the PDF file stands in without being stored";
  EXPECT_EQ(platform::PrintService::currentPrinter(), QStringLiteral("PDF file"));

  TPrinterList::Install({[] { return QStringList{QStringLiteral("Büro"), QStringLiteral("Keller")}; },
                         [] { return QStringLiteral("Büro"); }});
  EXPECT_TRUE(report.HasPrinters());
  EXPECT_EQ(report.PrinterName(), QStringLiteral("Büro")) << "nothing selected: the default printer";
  const struct {
    const char* set;
    // The steps build on each other, as the selection is carried over. After "Keller", the
    // unlisted "Nirgendwo" and the empty name both leave "Keller" selected. "PDF file" is accepted
    // although the installed list has just two other names.
    const char* expected;
  } steps[] = {{"Keller", "Keller"}, {"Nirgendwo", "Keller"}, {"", "Keller"}, {"Büro", "Büro"}, {"PDF file", "PDF file"}};
  for (const auto& step : steps) {
    report.SetPrinterName(QString::fromUtf8(step.set));
    EXPECT_EQ(report.PrinterName(), QString::fromUtf8(step.expected)) << step.set;
    // The selection is held by the print service and not by this report object, which is why
    // TearDown has to clear it.
    EXPECT_EQ(platform::PrintService::selectedPrinter(), QString::fromUtf8(step.expected)) << "for the whole program";
  }
}

TEST_F(GlobalOptionsTest, TheUserTemplateWinsOverTheProgramsTemplate) {
  TPrintReportOptions report;
  report.SetReportDirectory(path(QStringLiteral("reports/")));
  const QString user = path(QStringLiteral("reports/TransactionList.fr3"));
  const QString program = TPrintReportOptions::ProgramReportDirectory() + QStringLiteral("/TransactionList.fr3");
  EXPECT_EQ(report.GetUserTemplate(TPrintReportOptions::ptTransactionList), user);
  EXPECT_EQ(report.GetDefaultTemplate(TPrintReportOptions::ptTransactionList), program);
  // No user template exists yet, so the program's path is returned. Once the file is written
  // below, the same call gives the user's path, so the choice is made at the time of the call.
  EXPECT_EQ(report.GetTemplate(TPrintReportOptions::ptTransactionList), program);
  EXPECT_TRUE(filetest::writeFile(user, "<report/>"));
  EXPECT_EQ(report.GetTemplate(TPrintReportOptions::ptTransactionList), user);
  for (const auto kind : {TPrintReportOptions::ptUnknown}) {
    EXPECT_EQ(report.GetUserTemplate(kind), QString());
    EXPECT_EQ(report.GetDefaultTemplate(kind), QString());
    EXPECT_EQ(report.GetTemplate(kind), QString());
  }
}

TEST_F(GlobalOptionsTest, PrintingWithoutATemplateRaisesNamingTheFileAndPrintsNothing) {
  TPrintReportOptions report;
  report.SetReportDirectory(path(QStringLiteral("reports/")));
  report.SetListReportFilename(QStringLiteral("Missing.fr3"));
  const QString pdf = path(QStringLiteral("out.pdf"));
  // Anything printed would land in this file, so its absence at the end shows that the error came
  // before any output.
  platform::PrintService::setPdfOutput(pdf);
  TVantoDataSet account, transactions;
  try {
    report.PrintReport(TPrintReportOptions::ptTransactionList, account, transactions);
    // ADD_FAILURE lets the test run on, where FAIL would return at once and leave the PDF output
    // set for later tests.
    ADD_FAILURE() << "no exception";
  } catch (const report::EReportError& e) {
    // With no user template the lookup ends at the program's own path, and that is the file the
    // message must name.
    EXPECT_TRUE(e.Message().contains(report.GetDefaultTemplate(TPrintReportOptions::ptTransactionList)))
        << e.Message().toStdString();
  }
  platform::PrintService::setPdfOutput(QString());
  EXPECT_FALSE(QFile::exists(pdf));
}

// ---------------------------------------------------------------------------
// The DTAZV file number across processes

// Child: loads the settings file ARG0 and takes ARG1 numbers, one a line.
int takeDtaZVNumbers(const QStringList& args) {
  // The parent asserts an exit code of 0, so a wrong call shows up there as a failure.
  if (args.size() != 2) return 2;
  auto options = TVantoGlobalOptions::Create<TGlobalOptions>(true, args[0], 0, true);
  QTextStream out(stdout);
  for (int i = 0; i < args[1].toInt(); ++i) out << options->DtaZVOptions()->GetNextIncrementalID() << '\n';
  out.flush();
  // The whole save is part of the test: it may run while the other child is still taking numbers
  // and must not put back an older one.
  options->Save();
  return 0;
}
ZAHLORA_TEST_CHILD("take-dtazv-numbers", takeDtaZVNumbers);

// Reading empties the child's output, so this gives the numbers once per child. The line break
// after the last number leaves an empty piece, which is skipped because toInt would turn it into a
// 0.
QList<int> numbersOf(QProcess& child) {
  QList<int> numbers;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (!line.isEmpty()) numbers.append(line.toInt());
  }
  return numbers;
}

TEST_F(GlobalOptionsTest, TwoProcessesNeverHandOutOneDtaZVNumberTwice) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  // Loaded before the children start and kept, so its own copy of the number is still 0 when they
  // are done.
  auto held = fileOptions(fileName, true);
  held->Save();

  constexpr int kPerProcess = 15;
  QProcess a, b;
  // Both children are started before either is waited for, so that they can overlap while taking
  // numbers.
  testsupport::startChild(a, QStringLiteral("take-dtazv-numbers"), {fileName, QString::number(kPerProcess)});
  testsupport::startChild(b, QStringLiteral("take-dtazv-numbers"), {fileName, QString::number(kPerProcess)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
  ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();
  QList<int> numbers = numbersOf(a) + numbersOf(b);
  // How the two children take turns is open, so the numbers are sorted first. With 15 each the
  // result must be exactly 1 to 30; a number handed out twice or left out breaks the match.
  std::sort(numbers.begin(), numbers.end());
  QList<int> expected;
  for (int i = 1; i <= 2 * kPerProcess; ++i) expected.append(i);
  EXPECT_EQ(numbers, expected);

  // This process loaded the settings before the others took their numbers.
  held->Save();
  EXPECT_EQ(fileOptions(fileName, true)->DtaZVOptions()->IncrementalID(), 2 * kPerProcess)
      << "a whole save lowered the stored number";
  // The next number has to come from the stored 30 and not from the value this object loaded,
  // giving 31.
  EXPECT_EQ(held->DtaZVOptions()->GetNextIncrementalID(), 2 * kPerProcess + 1);
  EXPECT_EQ(fileOptions(fileName, true)->DtaZVOptions()->IncrementalID(), 2 * kPerProcess + 1)
      << "the number is stored when it is taken";
}

// A number given back (no file was written with it) goes to the next file,
// of this process or another, unless a later number was taken meanwhile.
TEST_F(GlobalOptionsTest, ADtaZVNumberGivenBackIsHandedOutAgainUnlessALaterOneWasTaken) {
  const QString fileName = path(QStringLiteral("Zahlora.config"));
  auto first = fileOptions(fileName, true);
  first->Save();
  auto second = fileOptions(fileName, true);
  TDtaZVOptions& a = *first->DtaZVOptions();
  TDtaZVOptions& b = *second->DtaZVOptions();
  EXPECT_EQ(a.GetNextIncrementalID(), 1);
  // The stored number is still 1, so giving 1 back lowers it to 0 and the other object gets 1
  // again.
  a.GiveBackIncrementalID(1);
  EXPECT_EQ(a.IncrementalID(), 0);
  EXPECT_EQ(b.GetNextIncrementalID(), 1);
  EXPECT_EQ(a.GetNextIncrementalID(), 2);
  // By now 2 is stored, so giving back 1 changes nothing. Lowering the number here would hand out
  // 2 a second time.
  b.GiveBackIncrementalID(1);
  EXPECT_EQ(fileOptions(fileName, true)->DtaZVOptions()->IncrementalID(), 2) << "2 was taken after 1";
  // The second object last took 1 itself; its whole save must still leave the stored 2 alone, and
  // its next number is 3.
  second->Save();
  EXPECT_EQ(fileOptions(fileName, true)->DtaZVOptions()->IncrementalID(), 2);
  EXPECT_EQ(b.GetNextIncrementalID(), 3);
}

TEST_F(GlobalOptionsTest, ANumberTakenBeforeTheFirstSaveIsStoredWithTheSettings) {
  const QString fileName = path(QStringLiteral("new/Zahlora.config"));
  auto options = fileOptions(fileName, true);
  options->SetLastAccount(5);
  // No Save is called in this test. Taking the number has to create the file with the other
  // settings too, so the account 5 set just before is read back along with the number.
  EXPECT_EQ(options->DtaZVOptions()->GetNextIncrementalID(), 1);
  auto read = fileOptions(fileName, true);
  EXPECT_EQ(read->DtaZVOptions()->IncrementalID(), 1);
  EXPECT_EQ(read->LastAccount(), 5);
}

}  // namespace
