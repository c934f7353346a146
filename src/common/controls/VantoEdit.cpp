/*
 * Filters every way text can enter a line edit by hand. Typing, paste, input methods and drops
 * each have their own handler, but all send the text through TransformString, then ApplyCharCase,
 * then FitToRoom, before QLineEdit inserts it. Only typing beeps; the other ways drop what does
 * not fit in silence. A read-only edit leaves its events to QLineEdit. The focus handlers report
 * entering and leaving, and prepare the select-all on the first click.
 */
#include "common/controls/VantoEdit.h"

#include "common/controls/Beep.h"
#include "common/controls/FocusReasons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

// Keys the edit itself would insert: printable text without Ctrl, Alt or Meta.
// Enter, Escape, Backspace and the like go on, so dialogs keep their keys.
bool carriesPrintableText(const QKeyEvent& pEvent) {
  const QString typed = pEvent.text();
  if (typed.isEmpty()) return false;
  if (pEvent.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  return std::all_of(typed.begin(), typed.end(), [](QChar ch) { return ch.isPrint(); });
}

}  // namespace

TVantoEdit::TVantoEdit(QWidget* pParent) : QLineEdit(pParent) {}

// The case is applied last, so replacement text is converted as well.
void TVantoEdit::SetText(const QString& pValue) { setText(ApplyCharCase(TransformString(pValue))); }

QString TVantoEdit::ApplyCharCase(const QString& pText) const {
  if (charCase_ == ecNormal) return pText;
  QString result(pText);
  for (QChar& ch : result) ch = charCase_ == ecUpperCase ? ch.toUpper() : ch.toLower();
  return result;
}

qsizetype TVantoEdit::CountedLength(QStringView pText) const {
  if (uncountedChars_.isEmpty()) return pText.size();
  return std::count_if(pText.begin(), pText.end(), [this](QChar ch) { return !uncountedChars_.contains(ch); });
}

QString TVantoEdit::FitToRoom(const QString& pText, const QString& pReplaced) const {
  if (maxLength_ == 0) return pText;
  // pReplaced must be part of the current text, as its length is given back. With a limit of 4,
  // blanks uncounted and "12 3" in the edit, 3 characters count and 1 is left: "4 5" is cut to "4
  // ", since the blank costs nothing and the 5 finds no room.
  qsizetype room = qMax<qsizetype>(0, maxLength_ - (CountedLength(text()) - CountedLength(pReplaced)));
  qsizetype taken = 0;
  for (; taken < pText.size(); ++taken) {
    if (uncountedChars_.contains(pText.at(taken))) continue;
    if (room == 0) break;
    --room;
  }
  return pText.left(taken);
}

void TVantoEdit::InsertArrivedText(const QString& pRaw) {
  if (isReadOnly()) return;
  insert(FitToRoom(ApplyCharCase(TransformString(pRaw)), selectedText()));
}

void TVantoEdit::PasteFrom(QClipboard::Mode pMode) {
  const QString clip = QGuiApplication::clipboard()->text(pMode);
  // An empty clipboard still goes on when text is selected, and the insert then deletes the
  // selection.
  if (!clip.isEmpty() || hasSelectedText()) InsertArrivedText(clip);
}

void TVantoEdit::TypeText(const QString& pTyped) {
  const auto valid = [this](QChar ch) { return IsValidChar(ch); };
  // Checked on the raw text, before the transformation, so a refused character is noticed even if
  // others in the same event are valid.
  bool refused = !std::all_of(pTyped.begin(), pTyped.end(), valid);
  const bool anyValid = std::any_of(pTyped.begin(), pTyped.end(), valid);
  const QString accepted = ApplyCharCase(TransformString(pTyped));
  const QString fitting = FitToRoom(accepted, selectedText());
  if (fitting.size() < accepted.size()) refused = true;
  if (refused) controls::Beep();
  // A wholly refused key must leave the selection alone, and inserting an empty string would
  // delete it.
  if (anyValid) insert(fitting);
}

void TVantoEdit::keyPressEvent(QKeyEvent* pEvent) {
  if (!isReadOnly() && pEvent->matches(QKeySequence::Paste)) {
    PasteFrom(QClipboard::Clipboard);
    pEvent->accept();
    return;
  }
  if (isReadOnly() || !carriesPrintableText(*pEvent)) {
    QLineEdit::keyPressEvent(pEvent);
    return;
  }
  TypeText(pEvent->text());
  pEvent->accept();
}

void TVantoEdit::inputMethodEvent(QInputMethodEvent* pEvent) {
  // Without committed text the event only changes the composition in progress, which needs no
  // filtering.
  if (isReadOnly() || pEvent->commitString().isEmpty()) {
    QLineEdit::inputMethodEvent(pEvent);
    return;
  }
  // The input method may name a range relative to the cursor: with the cursor at 5, start -2 and
  // length 2, characters 3 and 4 are replaced. Otherwise the selection gives way.
  const QString replaced = pEvent->replacementLength() != 0
                               ? text().mid(cursorPosition() + pEvent->replacementStart(), pEvent->replacementLength())
                               : selectedText();
  // The composition text and its attributes are carried over unchanged; only the committed text is
  // exchanged.
  QInputMethodEvent filtered(pEvent->preeditString(), pEvent->attributes());
  filtered.setCommitString(FitToRoom(ApplyCharCase(TransformString(pEvent->commitString())), replaced),
                           pEvent->replacementStart(), pEvent->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
  pEvent->setAccepted(filtered.isAccepted());
}

void TVantoEdit::dropEvent(QDropEvent* pEvent) {
  if (isReadOnly() || !pEvent->mimeData()->hasText()) {
    QLineEdit::dropEvent(pEvent);
    return;
  }
  // A drop inserts at the drop position without replacing the selection.
  QMimeData filteredData;
  filteredData.setText(FitToRoom(ApplyCharCase(TransformString(pEvent->mimeData()->text())), QString()));
  QDropEvent filtered(pEvent->position(), pEvent->possibleActions(), &filteredData, pEvent->buttons(),
                      pEvent->modifiers());
  filtered.setDropAction(pEvent->dropAction());
  QLineEdit::dropEvent(&filtered);
  // The outcome goes back to the real event, because the drag source learns from it whether the
  // text was moved or copied.
  pEvent->setDropAction(filtered.dropAction());
  pEvent->setAccepted(filtered.isAccepted());
}

QMenu* TVantoEdit::CreateContextMenu() {
  QMenu* menu = createStandardContextMenu();
  // The standard actions carry no names; the paste action is the one wired to paste().
  for (QAction* action : menu->actions()) {
    // disconnect returns true only where a connection existed, which identifies the action. Both
    // connection styles are tried, as each disconnect form finds only its own. The action must be
    // rewired because paste() is not virtual and would insert unfiltered text.
    const bool wasPaste = disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
                          disconnect(action, SIGNAL(triggered()), this, SLOT(paste()));
    if (wasPaste) connect(action, &QAction::triggered, this, [this] { PasteFrom(QClipboard::Clipboard); });
  }
  return menu;
}

void TVantoEdit::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(pEvent->globalPos());
}

void TVantoEdit::mouseReleaseEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    // Dropping the selection first makes the paste insert at the cursor instead of replacing text.
    deselect();
    PasteFrom(QClipboard::Selection);
    pEvent->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(pEvent);
  // Selecting waits for the release, since the press places the cursor and would clear an earlier
  // selection. The flag is used up, so later clicks work normally.
  if (pEvent->button() == Qt::LeftButton && selectOnClick_) {
    selectOnClick_ = false;
    selectAll();
  }
}

void TVantoEdit::focusInEvent(QFocusEvent* pEvent) {
  QLineEdit::focusInEvent(pEvent);
  if (!controls::IsEnterOrExit(pEvent->reason())) return;
  selectOnClick_ = autoSelect_;
  emit OnEnter();
}

void TVantoEdit::focusOutEvent(QFocusEvent* pEvent) {
  QLineEdit::focusOutEvent(pEvent);
  if (controls::IsEnterOrExit(pEvent->reason())) emit OnExit();
}

int EditWidthForText(const QLineEdit* pEdit, const QString& pText) {
  const QFontMetrics metrics = pEdit->fontMetrics();
  // The size hint is seventeen "x" wide plus the frame and margins.
  const int frameAndMargins = pEdit->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
  // With a hint of 142 pixels and an "x" of 7, frame and margins take 142 - 119 = 23, so a text of
  // 70 pixels needs 93.
  return metrics.horizontalAdvance(pText) + frameAndMargins;
}
