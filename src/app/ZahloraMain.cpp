#include "app/ZahloraMain.h"

#include "app/DataMod.h"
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
#include "platform/SecretText.h"
#include "platform/ShownArguments.h"
#include "platform/banking/PinPrompter.h"

#include <cstdio>

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks) {
  // Decided before the application object exists, which loads the platform.
  const bool headless = platform::SelectOffscreenPlatformWithoutDisplay();
  TCrashReportingApplication app(argc, argv);
  // Read once; a PIN among them is then blanked in the process's argument
  // memory, where other local users could read it.
  {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SetCommandLineArguments(arguments);
    platform::ConcealSecretArguments(argv, arguments, PinArgumentIndexes(arguments));
  }
  platform::SetCLibraryLocale();
  platform::XdgEmailHandOver::removeLeftOverCopies();
  platform::SetHeadless(headless);
  // Nobody could answer a box that nobody sees: questions go to standard
  // error and are declined.
  platform::StandardErrorPrompter headlessPrompter;
  struct PrompterScope {
    platform::Prompter* installed;
    explicit PrompterScope(platform::Prompter* prompter) : installed(prompter) {
      if (installed) platform::Prompter::install(installed);
    }
    ~PrompterScope() {
      if (installed) platform::Prompter::install(nullptr);
    }
    PrompterScope(const PrompterScope&) = delete;
    PrompterScope& operator=(const PrompterScope&) = delete;
  } prompterScope(headless ? &headlessPrompter : nullptr);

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
  // The process holds PINs: no core file and no other process of the user
  // may read its memory, except where the user debugs the program.
  if (!DebugMode) platform::ForbidProcessDumps();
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
}
