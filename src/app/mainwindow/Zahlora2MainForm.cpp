#include "app/mainwindow/Zahlora2MainForm.h"

#include "app/VersionCaption.h"
#include "app/cmdline/CommandLineMode.h"
#include "app/dialogs/PropertyDialog.h"
#include "common/controls/ModalRunner.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "common/support/VantoUtils.h"

TZahlora2Main::TZahlora2Main(QWidget* pParent) : TVantoMainForm(pParent) {
  setObjectName(QStringLiteral("Zahlora2MainForm"));
  TCommandLineHost host;
  host.showSettingsDialog = [this] {
    TPropertyForm form(GetGlobalOptions(), GetPrimaryDatabase(), nullptr, this);
    controls::RunModal(form);
  };
  const TCommandLineRun run = ProcessCommandLine(CommandLineArguments(), host);
  commandLineHandled_ = run.done;
  commandLineExitStatus_ = run.exitStatus;
  if (commandLineHandled_) return;
  setWindowTitle(VersionCaption());
  resize(900, 600);
}

TZahlora2Main::~TZahlora2Main() = default;
