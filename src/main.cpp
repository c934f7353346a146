#include "app/VersionCaption.h"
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

int main(int argc, char* argv[]) {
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
  // The banking components' self-check logs what it finds; start-up goes on.
  GetHBCIBanking().EnsureDDBACFunctional();
  // "install" and "uninstall" end the program here, before any window.
  if (GetGlobalOptions().ManageParameters()) {
    SetHBCIBanking(nullptr);
    FinalizeDbConnection();
    FreeGlobalOptions();
    FinalizeADSISearch();
    return 0;
  }

  SetLastAccountSource([] { return GetGlobalOptions().LastAccount(); });

  QApplication::setWindowIcon(ProgramIcon());
  TVantoMainForm window;
  window.setObjectName(QStringLiteral("Zahlora2MainForm"));
  window.setWindowTitle(VersionCaption());
  window.resize(900, 600);
  TApplicationState::SetMainForm(&window);
  if (IsNoGuiMode()) {
    HideApplication();
  } else {
    window.show();
  }
  const int result = QApplication::exec();
  FreeCurrentAccount();
  SetHBCIBanking(nullptr);
  FinalizeDbConnection();
  FreeGlobalOptions();
  FinalizeADSISearch();
  return result;
}
