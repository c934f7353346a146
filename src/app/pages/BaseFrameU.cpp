/*
 * Supplies neutral defaults, so a page overrides only what it needs: no menus, posted data
 * ignored, hiding always accepted.
 */
#include "app/pages/BaseFrameU.h"

#include "app/pages/ActionManager.h"

TBaseFrame::TBaseFrame(QWidget* pParent) : QWidget(pParent) { resize(630, 550); }

// An override must call this, or GetActionManager stays null.
void TBaseFrame::SetActionManager(ActionManager* pActionManager) { actionManager_ = pActionManager; }

QList<QMenu*> TBaseFrame::GetMainMenu() { return {}; }

void TBaseFrame::LoadData() {}

void TBaseFrame::SaveData() {}

void TBaseFrame::ShowFrame() {}

bool TBaseFrame::HideFrame() { return true; }

void TBaseFrame::PostData(const QString& /*pDataKind*/, const QString& /*pData*/) {}
