#include "app/mainwindow/Zahlora2MainForm.h"

#include "app/VersionCaption.h"
#include "app/cmdline/CommandLineMode.h"
#include "common/support/VantoUtils.h"

TZahlora2Main::TZahlora2Main(QWidget* pParent) : TVantoMainForm(pParent) {
  setObjectName(QStringLiteral("Zahlora2MainForm"));
  const TCommandLineRun run = ProcessCommandLine(CommandLineArguments(), TCommandLineHost{});
  commandLineHandled_ = run.done;
  commandLineExitStatus_ = run.exitStatus;
  if (commandLineHandled_) return;
  setWindowTitle(VersionCaption());
  resize(900, 600);
}

TZahlora2Main::~TZahlora2Main() = default;
