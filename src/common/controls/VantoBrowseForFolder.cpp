/*
 * Runs Qt's folder dialog modally and turns what the user picks into a path. Execute finds a
 * window, Prepare sets up a dialog on the stack, and fDialog points to it only while it runs, so
 * the setters and getters reach the live dialog in that time and the stored fields otherwise. Each
 * highlighted entry goes through SelectionChanged into fPath, and an accepted one also becomes the
 * process-wide last folder that later objects start from.
 */
#include "common/controls/VantoBrowseForFolder.h"

#include "common/controls/ModalRunner.h"
#include "common/shell/NuvexShellObject.h"
#include "common/shell/ShellWin32.h"
#include "common/threads/VantoSelectionList.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {

// One string for the whole process, built on first use; the reference lets Execute assign to it.
QString& lastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

// Text that yields no item list comes back unchanged, while a shell error gives an empty string,
// so callers must be ready for an empty result.
QString PathOfSelectedPlace(const QString& pSelected) {
  const PItemIdList list = PathToItemIdList(PItemIdList(), pSelected);
  if (list.isNull()) return pSelected;
  const QString path = GetPathFromItemIdList(list);
  if (!path.isEmpty()) return path;
  try {
    TNuvex shellObject;
    shellObject.SetFolderIdList(list);
    const QString folder = shellObject.Folder();
    if (!folder.isEmpty()) return folder;
    shellObject.SelectParent();
    return shellObject.ObjectName();
  } catch (const ENuvexError&) {
    return QString();
  }
}

// The last folder is copied at construction; a choice made later through another object does not
// change this one's path.
TVantoBrowseForFolder::TVantoBrowseForFolder(QObject* parent) : TVantoBaseDialog(parent), fPath(lastFolder()) {}

TVantoBrowseForFolder::~TVantoBrowseForFolder() = default;

QString TVantoBrowseForFolder::LastFolder() { return lastFolder(); }

// The order of the three rules matters, since each works on the result of the one before.
// bfEditBox with bfBrowseForComputer (0x18) first gains the new style (0x19), then loses it again
// (0x18), and so finally loses the edit box too (0x10).
void TVantoBrowseForFolder::SetOptions(TVantoBrowseOptions pValue) {
  if (pValue.testFlag(bfEditBox)) pValue |= bfNewDialogStyle;
  if (pValue.testFlag(bfBrowseForComputer)) pValue &= ~TVantoBrowseOptions(bfNewDialogStyle);
  if (!pValue.testFlag(bfNewDialogStyle)) pValue &= ~TVantoBrowseOptions(bfEditBox);
  fOptions = pValue;
}

int TVantoBrowseForFolder::DialogLeft() const { return fDialog ? fDialog->x() : fDialogLeft; }

int TVantoBrowseForFolder::DialogTop() const { return fDialog ? fDialog->y() : fDialogTop; }

void TVantoBrowseForFolder::SetDialogLeft(int pValue) {
  fDialogLeft = pValue;
  if (fDialog) fDialog->move(pValue, fDialog->y());
}

void TVantoBrowseForFolder::SetDialogTop(int pValue) {
  fDialogTop = pValue;
  if (fDialog) fDialog->move(fDialog->x(), pValue);
}

void TVantoBrowseForFolder::SetWindowTitle(const QString& pValue) {
  fWindowTitle = pValue;
  if (fDialog) ApplyTitles(*fDialog);
}

void TVantoBrowseForFolder::SetDialogButtonCaption(const QString& pValue) {
  fDialogButtonCaption = pValue;
  if (fDialog) ApplyTitles(*fDialog);
}

bool TVantoBrowseForFolder::Execute() {
  for (QObject* owner = parent(); owner != nullptr; owner = owner->parent()) {
    if (auto* widget = qobject_cast<QWidget*>(owner)) return Execute(widget->window());
  }
  return Execute(GetMainWindowHandle());
}

bool TVantoBrowseForFolder::Execute(QWidget* pParentWnd) {
  // Choosing a computer of the network has no counterpart here.
  if (fOptions.testFlag(bfBrowseForComputer)) return false;

  QFileDialog dialog(pParentWnd);
  Prepare(dialog, pParentWnd);
  // Connected after Prepare, so the starting directory set there is not reported as a change by
  // the user.
  connect(&dialog, &QFileDialog::currentChanged, this, &TVantoBrowseForFolder::SelectionChanged);
  emit OnShow();
  fDialog = &dialog;
  const int result = controls::RunModal(dialog);
  // Cleared before OnClose, so a handler reads the stored position and titles and no longer
  // reaches the dialog.
  fDialog = nullptr;
  emit OnClose();

  const QStringList selected = dialog.selectedFiles();
  if (result != QDialog::Accepted || selected.isEmpty()) return false;
  fPath = PathOfSelectedPlace(selected.first());
  // An accepted place without a usable path still returns true, but it does not overwrite the
  // remembered folder.
  if (!fPath.isEmpty()) lastFolder() = fPath;
  return true;
}

QString TVantoBrowseForFolder::RootFolder() const {
  // An existing folder given by path wins over fRootedAt; one that is empty or not a folder falls
  // back to the special folder.
  if (!fRootedAtFileSystemFolder.isEmpty() && TVantoSelectionList::IsFolder(fRootedAtFileSystemFolder))
    return fRootedAtFileSystemFolder;
  return GetSpecialFolderPath(fRootedAt);
}

void TVantoBrowseForFolder::Prepare(QFileDialog& pDialog, QWidget* pParentWnd) const {
  pDialog.setOption(QFileDialog::DontUseNativeDialog);
  pDialog.setFileMode(QFileDialog::Directory);
  pDialog.setOption(QFileDialog::ShowDirsOnly);
  pDialog.setAcceptMode(QFileDialog::AcceptOpen);

  // The dialog cannot be confined to the root, so the root is where it starts
  // and the first place of its side bar.
  const QString root = RootFolder();
  if (!root.isEmpty()) {
    // The root goes first, and the existing entries follow without a second copy of it.
    QList<QUrl> places{QUrl::fromLocalFile(root)};
    for (const QUrl& url : pDialog.sidebarUrls()) {
      if (url != places.first()) places.append(url);
    }
    pDialog.setSidebarUrls(places);
    pDialog.setDirectory(root);
  }
  // Set after the root, so a known path decides where the dialog opens.
  if (!fPath.isEmpty()) pDialog.setDirectory(fPath);
  ApplyTitles(pDialog);
  PlaceDialog(pDialog, pParentWnd);
}

void TVantoBrowseForFolder::ApplyTitles(QFileDialog& pDialog) const {
  pDialog.setWindowTitle(fWindowTitle.isEmpty() ? fTitle : fWindowTitle);
  if (!fDialogButtonCaption.isEmpty()) pDialog.setLabelText(QFileDialog::Accept, fDialogButtonCaption);
}

void TVantoBrowseForFolder::PlaceDialog(QFileDialog& pDialog, QWidget* pParentWnd) const {
  // Window managers on X11 honour the position; Wayland compositors place
  // windows themselves.
  if (fDialogLeft > 0 && fDialogTop > 0) {
    // Both coordinates must be positive; with the default of -1 in either one the dialog is
    // centred instead.
    pDialog.move(fDialogLeft, fDialogTop);
    return;
  }
  QScreen* screen = pParentWnd != nullptr ? pParentWnd->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize size = pDialog.sizeHint();
  // The screen's origin is added for setups with several monitors: on a 1920x1080 screen starting
  // at x 1920, a 600x400 dialog goes to x 1920 + 960 - 300 = 2580 and y 540 - 200 = 340.
  pDialog.move(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
}

void TVantoBrowseForFolder::SelectionChanged(const QString& pSelected) {
  if (!fDialog) return;
  // Updated before the signal, so an OnChange handler can read the new place from Path().
  fPath = PathOfSelectedPlace(pSelected);
  emit OnChange();
}
