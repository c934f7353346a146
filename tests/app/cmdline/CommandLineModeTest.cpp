// The settings switch in the program's own process: the settings dialog
// where a window can be seen, a failure result where none can.

#include "app/cmdline/CommandLineMode.h"
#include "app/mainwindow/Zahlora2MainForm.h"
#include "common/controls/ModalRunner.h"
#include "common/support/VantoUtils.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "platform/Headless.h"
#include "platform/ResultSink.h"

#include <QDialog>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Takes the place of the current result sink while it lives and puts the earlier one back when
// destroyed, so such sinks have to end in the reverse order of their creation. It keeps each text
// with its clipboard flag, in the order put.
class RecordingSink final : public platform::ResultSink {
 public:
  RecordingSink() : previous_(install(this)) {}
  ~RecordingSink() override { install(previous_); }
  void put(const QString& text, bool toClipboard) override { results.append({text, toClipboard}); }
  QList<std::pair<QString, bool>> results;

 private:
  platform::ResultSink* previous_;
};

class CommandLineMode : public ::testing::Test {
 protected:
  // The headless flag, the arguments, the modal runner, the database and the options are shared by
  // the whole process; left as they are, they would reach into the next test.
  void TearDown() override {
    platform::SetHeadless(false);
    SetCommandLineArguments(std::nullopt);
    controls::SetModalRunner({});
    FreePrimaryDatabase();
    FreeGlobalOptions();
  }
  RecordingSink sink;
};

TEST_F(CommandLineMode, SettingsShowsTheDialogAndEndsWithoutTheWindow) {
  QStringList shown;
  // Stands in for the dialog's event loop: it notes the class and answers Rejected at once, so
  // nothing waits for a click.
  controls::SetModalRunner([&](QDialog& dialog) {
    shown << QString::fromLatin1(dialog.metaObject()->className());
    return int(QDialog::Rejected);
  });
  SetCommandLineArguments(QStringList{QStringLiteral("-settings")});
  // Starts from 1 so that the 0 expected at the end shows a change made by the switch.
  GetGlobalOptions().SetInitialFrame(1);
  {
    TZahlora2Main window;
    EXPECT_TRUE(window.CommandLineHandled());
    EXPECT_EQ(window.CommandLineExitStatus(), 0);
    EXPECT_FALSE(window.isVisible());
  }
  EXPECT_EQ(shown, QStringList{QStringLiteral("TPropertyForm")});
  EXPECT_TRUE(sink.results.isEmpty());
  EXPECT_EQ(GetGlobalOptions().InitialFrame(), 0) << "the next start shows the accounts page";
}

TEST_F(CommandLineMode, SettingsWithoutADisplayIsAFailure) {
  bool asked = false;
  TCommandLineHost host;
  // Only records the call; it must stay false, since the headless check has to come before the
  // dialog is asked for.
  host.showSettingsDialog = [&] { asked = true; };
  platform::SetHeadless(true);
  const TCommandLineRun run = ProcessCommandLine({QStringLiteral("/SETTINGS")}, host);
  EXPECT_TRUE(run.done);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(asked);
  EXPECT_EQ(sink.results,
            (QList<std::pair<QString, bool>>{{QStringLiteral("-ERR /SETTINGS needs a visible window."), true}}));
}

// Here `done` and the exit status are independent: a failed switch gives status 1 while `done`
// stays false, so the window still starts. No arguments at all give status 0 and no result.
TEST_F(CommandLineMode, WithAWindowSwitchesNotCarriedOutAreFailuresAndLeaveTheStartToIt) {
  const QString missing = QDir::temp().filePath(QStringLiteral("zahlora-no-such-file.csv"));
  const struct {
    QStringList arguments;
    QList<std::pair<QString, bool>> results;
  } cases[] = {
      {{}, {}},
      {{QStringLiteral("/ACCOUNT"), QStringLiteral("Main"), QStringLiteral("/WRITESEPA")},
       {{QStringLiteral("-ERR The switch /WRITESEPA is carried out only as the first argument."), false}}},
      {{QStringLiteral("/IMPORTSEPA"), missing},
       {{QStringLiteral("-ERR The file %1 does not exist.").arg(missing), false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    // The sink lives for the whole test, so results of the case before have to go first.
    sink.results.clear();
    const TCommandLineRun run = ProcessCommandLine(c.arguments, {});
    EXPECT_FALSE(run.done) << "the window starts";
    EXPECT_EQ(run.exitStatus, c.results.isEmpty() ? 0 : 1);
    EXPECT_EQ(sink.results, c.results);
  }
}

}  // namespace
