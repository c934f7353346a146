#include "app/ZahloraMain.h"

#include "app/DataMod.h"
#include "app/NobodyToAnswer.h"
#include "app/StartupProbe.h"
#include "app/cmdline/CommandLineMode.h"
#include "app/cmdline/CommandLineParser.h"
#include "app/mainwindow/Zahlora2MainForm.h"
#include "common/forms/VantoAboutBox.h"
#include "common/forms/VantoForm.h"
#include "common/support/ADSISearch.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "common/threads/ThreadPool.h"
#include "core/banking/HBCIBanking.h"
#include "core/data/AccountInfo.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "platform/CLibraryLocale.h"
#include "platform/Headless.h"
#include "platform/MailHandOver.h"
#include "platform/ProgramInfo.h"
#include "platform/ResultSink.h"
#include "platform/SecretText.h"
#include "platform/ShownArguments.h"
#include "platform/banking/PinPrompter.h"

#include <cstdio>
#include <optional>

platform::ArgumentCopy TakeOverArguments(int argc, char** argv) {
  platform::ArgumentCopy copy(argc, argv);
  platform::BlankArguments(argc, argv, PinArgumentIndexes(copy.arguments()));
  return copy;
}

namespace {

// An error that ended the start: reported as any other (the report on disk,
// its dialog or its line on standard error), and a failure for the caller.
int FatalStartError() {
  ReportUnhandledException();
  QString reason = QStringLiteral("Unknown exception");
  try {
    throw;
  } catch (const std::exception& error) {
    reason = QString::fromUtf8(error.what());
  } catch (...) {
  }
  platform::ResultSink::current().put(QStringLiteral("-ERR ") + reason, true);
  return 1;
}

}  // namespace

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks) {
  // Decided before the application object exists, which loads the platform.
  platform::SelectOffscreenPlatformWithoutDisplay();
  TCrashReportingApplication app(argc, argv);
  // Whoever chose a platform without a screen (the variable, "-platform"),
  // nobody there answers a question.
  const bool headless = platform::PlatformHasNoScreen();
  {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SetCommandLineArguments(arguments);
    platform::SetShownArguments(arguments, PinArgumentIndexes(arguments));
  }
  platform::SetCLibraryLocale();
  platform::XdgEmailHandOver::removeLeftOverCopies();
  platform::SetHeadless(headless);
  std::optional<TNobodyToAnswer> nobodyToAnswer;
  if (headless) nobodyToAnswer.emplace();

  // The worker pool lives from here to the end, and goes before the
  // application object (its workers report their end on the main thread).
  struct GlobalPoolScope {
    GlobalPoolScope() { CreateGlobalWorkerThreadPool(); }
    ~GlobalPoolScope() { FreeGlobalWorkerThreadPool(); }
    GlobalPoolScope(const GlobalPoolScope&) = delete;
    GlobalPoolScope& operator=(const GlobalPoolScope&) = delete;
  } globalPool;
  QApplication::setApplicationName(platform::applicationTitle());
  QApplication::setOrganizationName(platform::programVersionInfo().companyName);
  QApplication::setApplicationVersion(platform::programVersionInfo().fileVersion);

  // Start-up in the order the units depend on each other: the library check,
  // the crash reporter (before the debug switches are read), the utilities,
  // the database driver check.
  try {
    InitializeADSISearch();
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    FinalizeADSISearch();
    return 1;
  }
  InitializeVantoEurekaLog();
  if (!InitializeVantoUtils()) {
    FinalizeADSISearch();
    return 0;
  }
  // The process holds PINs: main forbade core files and other processes of
  // the user reading its memory; where the user debugs the program they may.
  if (DebugMode) platform::AllowProcessDumps();
  if (ProcessAdminFlagParameter(CommandLineArguments())) {
    FinalizeADSISearch();
    return 1;
  }
  InitializeDbConnection();
  if (hooks.afterInitialisation) hooks.afterInitialisation();
  {
    THBCIBankingSetup banking = THBCIBankingSetup::Installed();
    if (hooks.bankConnection) banking.connection = hooks.bankConnection();
    if (headless) banking.pinPrompter = std::make_shared<platform::banking::CancellingPinPrompter>();
    SetHBCIBanking(std::make_unique<THBCIBanking>(std::move(banking)));
  }
  // The banking components' self-check logs what it finds; start-up goes on.
  GetHBCIBanking().EnsureDDBACFunctional();
  startupprobe::Mark("start and banking check");

  // Ends the units in reverse: the current account, the database, the
  // banking object, the settings (saved unless uninstalling).
  const auto finish = [](int status) {
    FreeCurrentAccount();
    FinalizeDbConnection();
    SetHBCIBanking(nullptr);
    FreeGlobalOptions();
    FinalizeADSISearch();
    return status;
  };

  try {
    // "install" and "uninstall" end the program here, before any window.
    DebugLog(QStringLiteral("Manage Params"));
    if (GetGlobalOptions().ManageParameters()) return finish(0);
    DebugLog(QStringLiteral("Manage Params done."));
    startupprobe::Mark("settings");

    SetLastAccountSource([] { return GetGlobalOptions().LastAccount(); });

    const bool windowless = headless || IsNoGuiMode();
    // Nothing to carry out and no window to show: the command line says so
    // and ends the run, before the window loads anything.
    if (windowless && !CommandLineHasWork(CommandLineArguments()))
      return finish(ProcessCommandLine(CommandLineArguments(), {}).exitStatus);

    QApplication::setWindowIcon(ProgramIcon());
    int result = 0;
    {
      TDataMod dataModule;
      TZahlora2Main window;
      TApplicationState::SetMainForm(&window);
      if (window.CommandLineHandled()) {
        result = window.CommandLineExitStatus();
      } else if (windowless) {
        // The window left the arguments alone; without a window the command
        // line always ends the run.
        result = ProcessCommandLine(CommandLineArguments(), {}).exitStatus;
      } else {
        window.show();
        result = QApplication::exec();
        // A switch that was asked for and not carried out stays a failure for
        // the calling script, also after the window.
        if (result == 0) result = window.CommandLineExitStatus();
      }
      TApplicationState::SetMainForm(nullptr);
    }
    return finish(result);
  } catch (...) {
    TApplicationState::SetMainForm(nullptr);
    return finish(FatalStartError());
  }
}
