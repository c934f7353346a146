/*
 * Owns one selection list for a group of shell controls and passes refresh requests on to them;
 * the controls are not owned, only told to let go when the link is destroyed.
 */
#include "common/shell/ShellLink.h"

#include "common/threads/VantoSelectionList.h"

TVantoShellLink::TVantoShellLink(QObject* aOwner) : TVantoBaseComponent(aOwner) {
  fEnabled = true;
  fSelectionList = new TVantoSelectionList(this);
}

TVantoShellLink::~TVantoShellLink() {
  for (qsizetype i = fVantoShellControlList.size() - 1; i >= 0; --i) fVantoShellControlList.at(i)->SetShellLink(nullptr);
  fVantoShellControlList.clear();
  delete fSelectionList;
  fSelectionList = nullptr;
}

QString TVantoShellLink::Version() const { return QString::fromLatin1(metaObject()->className()) + QStringLiteral(" V7.0.3.515"); }

void TVantoShellLink::SetSelectionList(TVantoSelectionList* Value) {
  // Without this check, setting the present list again would free it and keep a dangling pointer.
  if (Value == fSelectionList) return;
  delete fSelectionList;
  fSelectionList = Value;
  if (fSelectionList) fSelectionList->setParent(this);
}

void TVantoShellLink::SmartRefresh(IVantoShellControl* Sender) {
  if (!Enabled()) return;
  for (IVantoShellControl* control : fVantoShellControlList) {
    if (control != Sender) control->RefreshControl();
  }
}
