#include "app/ZahloraMain.h"

#include "app/DataMod.h"
#include "app/StartupProbe.h"
#include "app/VersionCaption.h"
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
#include "platform/ProgramInfo.h"

#include <cstdio>

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks) {
  TCrashReportingApplication app(argc, argv);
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
  if (ProcessAdminFlagParameter(CommandLineArguments())) {
    FinalizeADSISearch();
    return 1;
  }
  InitializeDbConnection();
  if (hooks.afterInitialisation) hooks.afterInitialisation();
  // The banking components' self-check logs what it finds; start-up goes on.
  GetHBCIBanking().EnsureDDBACFunctional();
  startupprobe::Mark("start and banking check");
  // "install" and "uninstall" end the program here, before any window.
  if (GetGlobalOptions().ManageParameters()) {
    SetHBCIBanking(nullptr);
    FinalizeDbConnection();
    FreeGlobalOptions();
    FinalizeADSISearch();
    return 0;
  }

  startupprobe::Mark("settings");
  SetLastAccountSource([] { return GetGlobalOptions().LastAccount(); });

  QApplication::setWindowIcon(ProgramIcon());
  int result = 0;
  {
    TDataMod dataModule;
    TZahlora2Main window;
    TApplicationState::SetMainForm(&window);
    if (window.CommandLineHandled()) {
      result = window.CommandLineExitStatus();
    } else {
      if (IsNoGuiMode()) {
        HideApplication();
      } else {
        window.show();
      }
      result = QApplication::exec();
    }
    TApplicationState::SetMainForm(nullptr);
  }
  FreeCurrentAccount();
  SetHBCIBanking(nullptr);
  FinalizeDbConnection();
  FreeGlobalOptions();
  FinalizeADSISearch();
  return result;
}
