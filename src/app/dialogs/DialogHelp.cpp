/*
 * Passes a dialog's page name and owner on to ShowHelpPage.
 */
#include "app/dialogs/DialogHelp.h"

#include "common/forms/VantoHelp.h"

void ShowDialogHelp(const QString& page, QWidget* owner) { ShowHelpPage(page, owner); }
