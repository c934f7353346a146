#include "app/dialogs/DialogHelp.h"

#include "common/forms/VantoHelp.h"

static void initDialogHelp() { Q_INIT_RESOURCE(AppDialogs); }

void ShowDialogHelp(const QString& page) {
  initDialogHelp();
  ShowHelpPage(page);
}
