/*
 * Joins a line edit and a button into one path field, where the text of the edit is the only place
 * the path is kept. Events of both children pass through eventFilter, which turns them into the
 * signals of this widget and lets the children handle them as usual. A press of the button emits
 * OnClick and runs the file or the folder dialog, depending on the mode. Both dialogs start from
 * DialogStartPath and write an accepted choice back through SetPath; a cancelled dialog leaves the
 * text alone.
 */
#include "common/controls/VantoPathEdit.h"

#include "common/controls/FocusReasons.h"
#include "common/controls/ModalRunner.h"
#include "common/controls/VantoBrowseForFolder.h"
#include "common/controls/VantoEdit.h"
#include "common/files/PathDelimiters.h"
#include "common/files/VantoFileUtils.h"
#include "common/shell/Nuvex.h"
#include "common/threads/VantoSelectionList.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

QStringList FileFilterToNameFilters(const QString& pFileFilter) {
  QStringList filters;
  const QStringList parts = pFileFilter.split(QLatin1Char('|'));
  // Parts are read in pairs of description and masks. A last part without a partner is dropped:
  // "Text|*.txt|All" has three parts, so the loop ends after the first pair.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks;
    for (const QString& mask : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = mask.trimmed();
      if (trimmed.isEmpty()) continue;
      masks.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    // A pair whose masks are all blank gives no filter, even if it has a description.
    if (masks.isEmpty()) continue;
    const QString description = parts.at(i).trimmed();
    const QString joined = masks.join(QLatin1Char(' '));
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the description
    // stays as it is.
    filters.append(description.isEmpty() ? joined : QStringLiteral("%1 (%2)").arg(description, joined));
  }
  return filters;
}

TVantoPathEdit::TVantoPathEdit(QWidget* parent)
    : QWidget(parent), fEdit(new QLineEdit(this)), fButton(new QToolButton(this)) {
  fEdit->setObjectName(QStringLiteral("edit"));
  fButton->setObjectName(QStringLiteral("button"));
  fButton->setText(QStringLiteral("..."));
  // Tab reaches the button, but a click on it leaves the focus in the edit.
  fButton->setFocusPolicy(Qt::TabFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(fEdit);
  layout->addWidget(fButton);
  // Setting the focus on this widget passes it to the edit.
  setFocusProxy(fEdit);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  SetEditAutoComplete(fEdit, true, false);
  SetUseSystemFont(true);

  fEdit->installEventFilter(this);
  fButton->installEventFilter(this);
  fEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  fButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(fEdit, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (fPopupMenu) ShowMenu(fPopupMenu, fEdit, pos);
    else if (QMenu* standard = fEdit->createStandardContextMenu()) {
      // popup() returns at once and the caller owns the standard menu, so the menu has to delete
      // itself when it closes.
      standard->setAttribute(Qt::WA_DeleteOnClose);
      standard->popup(fEdit->mapToGlobal(pos));
    }
  });
  connect(fButton, &QToolButton::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowMenu(fPopupMenuButton ? fPopupMenuButton : fPopupMenu, fButton, pos); });
  connect(fEdit, &QLineEdit::textChanged, this, &TVantoPathEdit::OnChange);
  connect(fButton, &QToolButton::clicked, this, &TVantoPathEdit::ButtonClicked);
}

TVantoPathEdit::~TVantoPathEdit() = default;

QString TVantoPathEdit::Path() const { return fEdit->text(); }

QSize TVantoPathEdit::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  const QString shown = Path().left(kWholePathChars);
  size.setWidth(qMax(size.width(), EditWidthForText(fEdit, shown) + fButton->sizeHint().width()));
  return size;
}

void TVantoPathEdit::SetPath(const QString& pValue) {
  fEdit->setText(pValue);
  // minimumSizeHint depends on the text, so the layout must ask again. Typing does not come
  // through here and so does not move the layout.
  updateGeometry();
  const bool wider = fEdit->fontMetrics().horizontalAdvance(pValue) > fEdit->width();
  setToolTip(wider ? pValue : QString());
}

void TVantoPathEdit::SetUseSystemFont(bool pValue) {
  fUseSystemFont = pValue;
  // Switching the system font off keeps the font in use at that moment.
  if (!pValue) return;
  QFont systemFont = font();
  SetIconTitleFont(systemFont);
  setFont(systemFont);
}

bool TVantoPathEdit::OpenDialogButtonEnabled() const { return fButton->isEnabled(); }

void TVantoPathEdit::SetOpenDialogButtonEnabled(bool pValue) { fButton->setEnabled(pValue); }

bool TVantoPathEdit::IsValidPath() const {
  const QString text = Path();
  if (fFolderMode) return TVantoSelectionList::IsFolder(text);
  TWin32FindData data;
  const TFindHandle found = TVantoSelectionList::FindFirstFile(text, data);
  return found.IsValid() && (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The filter sees an event before the child does, so a handler of OnKeyDown or OnKeyPress still
// reads the old text from Path(). The base class result is returned so that the child goes on to
// process the event.
bool TVantoPathEdit::eventFilter(QObject* pWatched, QEvent* pEvent) {
  switch (pEvent->type()) {
    case QEvent::KeyPress: {
      if (pWatched != fEdit) break;
      auto* key = static_cast<QKeyEvent*>(pEvent);
      emit OnKeyDown(key);
      // Keys that produce no text, such as the arrows, give OnKeyDown alone.
      if (!key->text().isEmpty()) emit OnKeyPress(key);
      break;
    }
    case QEvent::KeyRelease:
      if (pWatched == fEdit) emit OnKeyUp(static_cast<QKeyEvent*>(pEvent));
      break;
    case QEvent::MouseButtonRelease:
      // Clicks on the button are reported by ButtonClicked; taking them here too would emit
      // OnClick twice.
      if (pWatched == fEdit) emit OnClick();
      break;
    case QEvent::MouseButtonDblClick:
      emit OnDblClick();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      if (!controls::IsEnterOrExit(static_cast<QFocusEvent*>(pEvent)->reason())) break;
      // Only the edit counts for entering and leaving; focus changes of the button emit nothing.
      if (pWatched != fEdit) break;
      if (pEvent->type() == QEvent::FocusIn) emit OnEnter();
      else emit OnExit();
      break;
    }
    case QEvent::Resize:
    case QEvent::FontChange:
      if (pWatched == fEdit) KeepButtonSquare();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(pWatched, pEvent);
}

void TVantoPathEdit::changeEvent(QEvent* pEvent) {
  if (pEvent->type() == QEvent::FontChange) KeepButtonSquare();
  QWidget::changeEvent(pEvent);
}

void TVantoPathEdit::KeepButtonSquare() {
  // The side comes from the size hint of the edit, not from its actual size. The resize that these
  // calls may cause leads back here with the same number, so the repetition settles.
  const int side = fEdit->sizeHint().height();
  fButton->setFixedSize(side, side);
  setFixedHeight(side);
}

void TVantoPathEdit::ShowMenu(QMenu* pMenu, QWidget* pAt, const QPoint& pPos) {
  if (pMenu != nullptr) pMenu->popup(pAt->mapToGlobal(pPos));
}

void TVantoPathEdit::ButtonClicked() {
  emit OnClick();
  if (fFolderMode) ExecuteFolderDialog();
  else ExecuteFileDialog();
}

QString TVantoPathEdit::DialogStartPath() const {
  QString start = Path().trimmed().isEmpty() ? fInitialDialogPath : Path().trimmed();
  // For "~/docs", mid(1) leaves "/docs", which is appended to the home path. A name such as
  // "~docs" is not expanded.
  if (start == QLatin1String("~") || start.startsWith(QLatin1String("~/"))) start = QDir::homePath() + start.mid(1);
  if (!fFolderMode || start.isEmpty()) return start;
  // A folder that is not made yet: the dialog opens at the nearest one that is.
  QFileInfo folder(start);
  // With "/data/new/sub" where only "/data" exists, the loop steps to "/data/new" and then to
  // "/data".
  while (!folder.isDir()) {
    const QFileInfo parent(folder.absolutePath());
    // A root is its own parent. Without this test the loop would never end when the root itself is
    // no existing folder; the start path is then returned unchanged.
    if (parent.absoluteFilePath() == folder.absoluteFilePath()) return start;
    folder = parent;
  }
  return folder.absoluteFilePath();
}

void TVantoPathEdit::ExecuteFileDialog() {
  QFileDialog dialog(window());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also accepts the name of a file that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = FileFilterToNameFilters(fFileFilter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = fDefaultExt;
  // ".txt" and "txt" give the same default suffix.
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!fDialogTitle.isEmpty()) dialog.setWindowTitle(fDialogTitle);
  if (!fDialogButtonCaption.isEmpty()) dialog.setLabelText(QFileDialog::Accept, fDialogButtonCaption);

  const QString start = DialogStartPath();
  // An existing folder is opened with no file selected. For anything else the last name is
  // preselected, "a.txt" for "/data/a.txt".
  if (TVantoSelectionList::IsFolder(start)) {
    dialog.setDirectory(start);
  } else if (!start.isEmpty()) {
    dialog.setDirectory(TVantoSelectionList::GetParentPathFromPath(start));
    dialog.selectFile(pathtext::withoutTrailingSlash(start).section(QLatin1Char('/'), -1));
  }

  if (controls::RunModal(dialog) != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) SetPath(chosen.first());
}

void TVantoPathEdit::ExecuteFolderDialog() {
  TVantoBrowseForFolder dialog(this);
  // Without a path of its own the dialog starts at the last folder chosen.
  const QString start = DialogStartPath();
  if (!start.isEmpty()) dialog.SetPath(start);
  dialog.SetDialogButtonCaption(fDialogButtonCaption);
  dialog.SetTitle(fDialogTitle);
  dialog.SetOptions(TVantoBrowseForFolder::bfNewDialogStyle | TVantoBrowseForFolder::bfFileSystemOnly);
  if (dialog.Execute()) SetPath(dialog.Path());
}
