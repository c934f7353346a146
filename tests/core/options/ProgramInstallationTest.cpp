/*
 * Tests how the program registers itself in the desktop menu and how it removes itself again, both
 * started by command line arguments that ManageParameters reads. A test sets up an installed
 * program with files, registry keys and a menu entry, scripts the answer to the question, runs the
 * arguments and then looks at what is left on disk and in the registry. The settings object is
 * shared by the process, so the uninstall tests free it before they look, to include whatever the
 * end of the program would still write.
 */
#include "core/options/GOptions.h"
#include "core/options/ProgramInstallation.h"

#include "common/files/VantoPathUtils.h"
#include "common/support/VantoUtils.h"
#include "platform/CrashReporter.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "platform/banking/BankDirectory.h"
#include "common/files/FileTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PromptButton;
using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

const QString kVendorKey = QStringLiteral("Software\\Vanto Software");

bool exists(const QString& path) { return QFileInfo::exists(path); }

// A program with its settings, database, report template, desktop entry and
// registry keys, and beside them files and folders of the user's own.
class ProgramInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The vendor's folder in the configuration folder is the registry's
    // default place, which other tests of the process write: one of the
    // test's own, so that "left empty" means what this test left.
    previousConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
    TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  }
  // The settings object is freed first, while the registry and the configuration folder are still
  // the test's own. The folders below the data home lie outside the temporary folder and so have
  // to be removed by hand.
  void TearDown() override {
    FreeGlobalOptions();
    SetCommandLineArguments(std::nullopt);
    QDir(dataHome() + QStringLiteral("/Vanto Software")).removeRecursively();
    QDir(dataHome() + QStringLiteral("/applications")).removeRecursively();
    QDir(dataHome() + QStringLiteral("/icons")).removeRecursively();
    TPrinterList::Install({});
    Registry::setRootDirectories({}, {});
    qputenv("XDG_CONFIG_HOME", previousConfigHome);
  }

  // A place shared by the process and not by one test alone, so whatever is written here would be
  // seen by the next test if it stayed.
  static QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
  // The path comes back with a closing slash, so file names are appended to it directly.
  static QString programFolder() { return TPath::GetAppDataPath(QStringLiteral("Zahlora"), false); }
  QString path(const QString& name) const { return dir.filePath(name); }

  // Settings saved in the program's folder, with the database and the report
  // folder where the test puts them.
  TGlobalOptions& installedProgram(const QString& databaseFolder, const QString& reportFolder) {
    TGlobalOptions& options = GetGlobalOptions();
    if (!databaseFolder.isEmpty()) options.Database()->SetFilePath(path(databaseFolder + QStringLiteral("/eu.mdb")));
    options.ReportOptions()->SetReportDirectory(path(reportFolder) + QLatin1Char('/'));
    options.Save();
    EXPECT_TRUE(filetest::writeFile(programFolder() + QStringLiteral("banking/contacts.xml"), "<contacts/>"));
    // Both roots get a key with a value and a subkey with another, so that a removal has to reach
    // nested keys in both places.
    for (const RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
      EXPECT_EQ(Registry::createKey(root, options.RegPath() + QStringLiteral("\\Design")), 0);
      Registry::setValue(root, options.RegPath(), QStringLiteral("LastAccount"), RegValue::string("3"));
      Registry::setValue(root, options.RegPath() + QStringLiteral("\\Design"), QStringLiteral("AccountSidebarSize"),
                         RegValue::string("90"));
    }
    if (!databaseFolder.isEmpty()) {
      // Beside the database itself stand files whose names are formed from its own, either by
      // another ending (eu.bak, eu.$$$) or by an addition (eu.mdb-lock, eu.mdb-journal). An
      // accepted uninstall must take them along.
      for (const char* name : {"eu.mdb", "eu.bak", "eu.$$$", "eu.mdb-lock", "eu.mdb-journal"}) {
        EXPECT_TRUE(filetest::writeFile(path(databaseFolder + QLatin1Char('/') + QLatin1String(name)), "db"));
      }
    }
    EXPECT_TRUE(filetest::writeFile(path(reportFolder + QStringLiteral("/TransactionList.fr3")), "<report/>"));
    SetCommandLineArguments(QStringList{QStringLiteral("/install")});
    EXPECT_TRUE(options.ManageParameters());
    return options;
  }

  bool registryKeyExists(RegRoot root, const QString& key) const { return Registry::keyExists(root, key); }

  QTemporaryDir dir;
  // The environment belongs to the whole process, so the earlier value is kept here for TearDown.
  QByteArray previousConfigHome;
};

TEST_F(ProgramInstallationTest, InstallPutsTheProgramIntoTheDesktopMenuWithoutAsking) {
  // The handler turns a message that was not announced by expect into a test failure, so here a
  // question of any kind fails the test.
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  // Written with a dash and in capitals, while other tests use "/install": both spellings must be
  // understood.
  SetCommandLineArguments(QStringList{QStringLiteral("-INSTALL")});
  EXPECT_TRUE(GetGlobalOptions().ManageParameters()) << "the program ends";
  EXPECT_FALSE(GetGlobalOptions().IsUninstalling());

  const QString entryFile = dataHome() + QStringLiteral("/applications/zahlora.desktop");
  const QString entry = QString::fromUtf8(filetest::readFile(entryFile));
  EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"%1\"\n").arg(QCoreApplication::applicationFilePath())))
      << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=zahlora\n")));
  // The foreign entry in the test of an uninstall further down has no such line, and it must
  // survive.
  EXPECT_TRUE(entry.endsWith(QStringLiteral("\nX-Zahlora-Installed=true\n")));
  const QByteArray icon = filetest::readFile(dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/zahlora.svg"));
  EXPECT_TRUE(icon.contains("<svg"));
  EXPECT_EQ(icon, TProgramInstallation::ProgramIconData());
}

TEST_F(ProgramInstallationTest, WithoutArgumentsNothingHappens) {
  SetCommandLineArguments(QStringList{});
  EXPECT_FALSE(GetGlobalOptions().ManageParameters());
  // An argument that has nothing to do with installing must not end the program either, so false
  // is expected for both lists.
  SetCommandLineArguments(QStringList{QStringLiteral("/NOGUI")});
  EXPECT_FALSE(GetGlobalOptions().ManageParameters());
  EXPECT_FALSE(exists(TProgramInstallation::DesktopEntryFile()));
}

TEST_F(ProgramInstallationTest, UninstallAnsweredYesRemovesOnlyWhatTheProgramMade) {
  TGlobalOptions& options = installedProgram(QStringLiteral("db"), QStringLiteral("reports"));
  // These files lie right beside the program's own. They must stay, and with them their folders,
  // so an uninstall cannot simply delete the database or report folder as a whole.
  EXPECT_TRUE(filetest::writeFile(path(QStringLiteral("db/notes.txt")), "mine"));
  EXPECT_TRUE(filetest::writeFile(path(QStringLiteral("db/old/2019.mdb")), "mine"));
  EXPECT_TRUE(filetest::writeFile(path(QStringLiteral("reports/Mine.fr3")), "mine"));
  // Another program's folder under the same vendor folder, which therefore must not go with this
  // program's.
  EXPECT_TRUE(filetest::writeFile(dataHome() + QStringLiteral("/Vanto Software/Other/keep.txt"), "another program's"));
  const QString crashLog = platform::TCrashReporter::instance().logFilePath();
  EXPECT_TRUE(filetest::writeFile(crashLog, "report"));
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  prompter.expect(QStringLiteral("Do you wish to delete all application settings and the database?"),
                  PromptButton::Yes);
  SetCommandLineArguments(QStringList{QStringLiteral("-Uninstall")});

  EXPECT_TRUE(options.ManageParameters());
  EXPECT_TRUE(options.IsUninstalling());
  // Freed before the checks, because a settings file written again at this point would bring back
  // the program's folder.
  FreeGlobalOptions();

  for (const char* gone : {"db/eu.mdb", "db/eu.bak", "db/eu.$$$", "db/eu.mdb-lock", "db/eu.mdb-journal",
                           "reports/TransactionList.fr3"}) {
    EXPECT_FALSE(exists(path(QLatin1String(gone)))) << gone;
  }
  for (const char* kept : {"db/notes.txt", "db/old/2019.mdb", "reports/Mine.fr3"}) {
    EXPECT_TRUE(exists(path(QLatin1String(kept)))) << kept;
  }
  EXPECT_FALSE(exists(crashLog));
  EXPECT_FALSE(exists(programFolder())) << "settings, bank contacts and all";
  EXPECT_TRUE(exists(dataHome() + QStringLiteral("/Vanto Software/Other/keep.txt")));
  EXPECT_FALSE(exists(TProgramInstallation::DesktopEntryFile()));
  EXPECT_FALSE(exists(TProgramInstallation::IconFile()));
  for (const RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
    // Nothing else was stored under the vendor key, so it is empty once the program's key is gone.
    // The next test adds a second key there and expects the vendor key to stay.
    EXPECT_FALSE(registryKeyExists(root, kVendorKey)) << "the emptied vendor key goes too";
  }
}

TEST_F(ProgramInstallationTest, UninstallLeavesForeignMenuEntriesAndRemovesFoldersLeftEmpty) {
  TGlobalOptions& options = installedProgram(QStringLiteral("db"), QStringLiteral("reports"));
  const QByteArray foreignEntry = "[Desktop Entry]\nType=Application\nName=Zahlora (mine)\nExec=/opt/z/zahlora\n";
  // Written after installedProgram has run its install, so these replace the program's own entry
  // and icon. The entry lacks the program's closing line and the icon differs from
  // ProgramIconData, and both must be left byte for byte.
  EXPECT_TRUE(filetest::writeFile(TProgramInstallation::DesktopEntryFile(), foreignEntry));
  EXPECT_TRUE(filetest::writeFile(TProgramInstallation::IconFile(), "<svg>my own drawing</svg>"));
  const QString bankCache = platform::banking::BankDirectory::InstalledCachePath();
  EXPECT_TRUE(filetest::writeFile(bankCache, "cache"));
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kVendorKey + QStringLiteral("\\Other")), 0);
  Registry::setValue(RegRoot::CurrentUser, kVendorKey + QStringLiteral("\\Other"), QStringLiteral("x"),
                     RegValue::string("1"));
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  prompter.expect(QString(), PromptButton::Yes);
  SetCommandLineArguments(QStringList{QStringLiteral("/uninstall")});

  EXPECT_TRUE(options.ManageParameters());
  FreeGlobalOptions();

  // Unlike in the test before, nothing of the user's lies in these two folders, so deleting the
  // program's files empties them and they are removed too.
  EXPECT_FALSE(exists(path(QStringLiteral("db")))) << "the database's folder was left empty";
  EXPECT_FALSE(exists(path(QStringLiteral("reports")))) << "the report folder was left empty";
  // Clearing empty folders has to stop at the folder that held the files and not climb further up.
  EXPECT_TRUE(exists(dir.path())) << "no parent outside the vendor's folder";
  EXPECT_FALSE(exists(dataHome() + QStringLiteral("/Vanto Software")));
  EXPECT_TRUE(exists(dataHome()));
  EXPECT_FALSE(exists(bankCache));
  EXPECT_FALSE(exists(QFileInfo(bankCache).path())) << "nor the vendor's folder it leaves empty";
  EXPECT_EQ(filetest::readFile(TProgramInstallation::DesktopEntryFile()), foreignEntry);
  EXPECT_EQ(filetest::readFile(TProgramInstallation::IconFile()), QByteArray("<svg>my own drawing</svg>"));
  EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, kVendorKey + QStringLiteral("\\Zahlora")));
  EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, kVendorKey + QStringLiteral("\\Other")));
}

// With no database path set, the settings file and the bank contacts stay in the program's folder.
// The report template, the registry keys and the menu entry are removed all the same.
TEST_F(ProgramInstallationTest, UninstallWithoutDatabaseKeepsTheProgramsFolder) {
  TGlobalOptions& options = installedProgram(QString(), QStringLiteral("reports"));
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  prompter.expect(QString(), PromptButton::Yes);
  SetCommandLineArguments(QStringList{QStringLiteral("/uninstall")});

  EXPECT_TRUE(options.ManageParameters());
  FreeGlobalOptions();

  EXPECT_TRUE(exists(programFolder() + QStringLiteral("Zahlora.config")));
  EXPECT_TRUE(exists(programFolder() + QStringLiteral("banking/contacts.xml")));
  EXPECT_FALSE(exists(path(QStringLiteral("reports/TransactionList.fr3"))));
  EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, kVendorKey));
  EXPECT_FALSE(exists(TProgramInstallation::DesktopEntryFile()));
}

struct Refusal {
  // Becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits.
  const char* name;
  PromptButton answer;
};

class UninstallRefusedTest : public ProgramInstallationTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UninstallRefusedTest, NothingIsDeletedAndTheSettingsAreNotSaved) {
  TGlobalOptions& options = installedProgram(QStringLiteral("db"), QStringLiteral("reports"));
  const QString settingsFile = programFolder() + QStringLiteral("Zahlora.config");
  const QByteArray settings = filetest::readFile(settingsFile);
  // Changed in memory and not saved. If the settings were written when the object is freed, the
  // file would hold 4711 and no longer match the bytes read above.
  options.SetLastAccount(4711);
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  prompter.expect(QStringLiteral("Do you wish to delete all application settings and the database?"),
                  GetParam().answer);
  SetCommandLineArguments(QStringList{QStringLiteral("/uninstall")});

  EXPECT_TRUE(options.ManageParameters()) << "the program ends";
  // True even though the answer was a refusal: the program still ends, and the state has to last
  // until the settings object is freed.
  EXPECT_TRUE(options.IsUninstalling());
  FreeGlobalOptions();

  EXPECT_EQ(filetest::readFile(settingsFile), settings) << "saved at the end";
  for (const char* kept : {"db/eu.mdb", "db/eu.bak", "db/eu.$$$", "db/eu.mdb-lock", "reports/TransactionList.fr3"}) {
    EXPECT_TRUE(exists(path(QLatin1String(kept)))) << kept;
  }
  EXPECT_TRUE(exists(programFolder() + QStringLiteral("banking/contacts.xml")));
  EXPECT_TRUE(exists(TProgramInstallation::DesktopEntryFile()));
  EXPECT_TRUE(exists(TProgramInstallation::IconFile()));
  for (const RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
    EXPECT_TRUE(registryKeyExists(root, kVendorKey + QStringLiteral("\\Zahlora")));
  }
}

// With the empty prefix the tests are named after the fixture alone and end in /No and /Escape.
// Cancel stands for closing the question without an answer and must count as a refusal.
INSTANTIATE_TEST_SUITE_P(, UninstallRefusedTest,
                         ::testing::Values(Refusal{"No", PromptButton::No}, Refusal{"Escape", PromptButton::Cancel}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ProgramInstallationTest, InstallAndUninstallTogetherRegisterAndThenStillAsk) {
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  // The question still comes although an install was asked for as well. Answering No keeps the
  // menu entry, which shows that the install ran.
  prompter.expect(QStringLiteral("Do you wish to delete"), PromptButton::No);
  SetCommandLineArguments(QStringList{QStringLiteral("-install"), QStringLiteral("-uninstall")});
  EXPECT_TRUE(GetGlobalOptions().ManageParameters());
  EXPECT_TRUE(exists(TProgramInstallation::DesktopEntryFile()));
  // Nothing pending means the question was really asked; without this check a skipped uninstall
  // would look the same as a refused one.
  EXPECT_EQ(prompter.pending(), 0);
}

}  // namespace
