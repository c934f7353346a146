/*
 * Puts a character filter, a letter case and a length limit on what the user enters in a combo
 * box. The settings live in the box and SyncEdit copies them to the TVantoEdit inside, before each
 * event that may insert text. keyPressEvent judges printable keys itself and leaves unchanged ones
 * to QComboBox, while paste goes to the edit's own filtering. Without an edit part, the filter
 * decides which keys may search the items.
 */
#include "common/controls/VantoComboBox.h"

#include "common/controls/Beep.h"
#include "common/controls/VantoEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

TVantoComboBox::TVantoComboBox(QWidget* pParent) : QComboBox(pParent) {}

void TVantoComboBox::setEditable(bool pEditable) {
  // Leaving early keeps the present edit part, with its text and cursor, when nothing changes.
  if (pEditable == isEditable()) return;
  QComboBox::setEditable(pEditable);
  if (!pEditable) return;
  auto* edit = new TVantoEdit(this);
  edit->setPalette(palette());
  // The edit selects on a click as a plain line edit does not; the box keeps the plain behaviour.
  edit->SetAutoSelect(false);
  edit->installEventFilter(this);
  setLineEdit(edit);
  SyncEdit();
}

TVantoEdit* TVantoComboBox::Edit() const { return qobject_cast<TVantoEdit*>(lineEdit()); }

void TVantoComboBox::SyncEdit() const {
  TVantoEdit* edit = Edit();
  if (edit == nullptr) return;
  edit->SetValidChars(filter_.ValidChars);
  edit->SetCharReplacements(filter_.CharReplacements);
  // The cast goes by number, so both enums must keep the same order of values.
  edit->SetCharCase(TVantoEdit::TEditCharCase(charCase_));
  edit->SetMaxLength(maxLength_);
}

bool TVantoComboBox::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The settings are refreshed just before the edit handles the event; the event itself is still
  // passed on.
  if (pWatched == lineEdit()) {
    switch (pEvent->type()) {
      case QEvent::KeyPress:
      case QEvent::ContextMenu:
      case QEvent::MouseButtonRelease:
      case QEvent::InputMethod:
      case QEvent::Drop: SyncEdit(); break;
      default: break;
    }
  }
  return QComboBox::eventFilter(pWatched, pEvent);
}

void TVantoComboBox::showPopup() {
  emit OnDropDown();
  QComboBox::showPopup();
}

QString TVantoComboBox::ApplyCharCase(const QString& pText) const {
  if (charCase_ == ecNormal) return pText;
  QString result(pText);
  // Converting character by character keeps the length, so the room worked out for MaxLength stays
  // right.
  for (QChar& ch : result) ch = charCase_ == ecUpperCase ? ch.toUpper() : ch.toLower();
  return result;
}

bool TVantoComboBox::InsertFitting(const QString& pText) {
  QLineEdit* edit = lineEdit();
  QString fitting = pText;
  if (maxLength_ > 0) {
    // Selected text is about to be replaced and does not count. With a limit of 5 and "cd"
    // selected in "abcd", 2 characters are kept and 3 may come in: "wxyz" is cut to "wxy" and the
    // result is false.
    const qsizetype kept = edit->text().size() - edit->selectedText().size();
    fitting = pText.left(qMax<qsizetype>(0, maxLength_ - kept));
  }
  edit->insert(fitting);
  return fitting.size() == pText.size();
}

void TVantoComboBox::keyPressEvent(QKeyEvent* pEvent) {
  SyncEdit();
  if (TVantoEdit* edit = Edit(); edit != nullptr && !edit->isReadOnly() && pEvent->matches(QKeySequence::Paste)) {
    edit->PasteFrom(QClipboard::Clipboard);
    pEvent->accept();
    return;
  }
  const QString typed = pEvent->text();
  const bool printable = !typed.isEmpty() &&
                         !(pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                         std::all_of(typed.begin(), typed.end(), [](QChar ch) { return ch.isPrint(); });
  if (!printable) {
    QComboBox::keyPressEvent(pEvent);
    return;
  }
  const bool refused = !std::all_of(typed.begin(), typed.end(), [this](QChar ch) { return IsValidChar(ch); });
  const QString accepted = TransformString(typed);
  if (lineEdit() == nullptr) {
    // A drop-down list: a valid key searches the items.
    if (refused) controls::Beep();
    // A key that the filter would replace is swallowed without a beep, since searching for the
    // typed character would bypass the replacement.
    if (!refused && accepted == typed) QComboBox::keyPressEvent(pEvent);
    else pEvent->accept();
    return;
  }
  const QString cased = ApplyCharCase(accepted);
  const qsizetype kept = lineEdit()->text().size() - lineEdit()->selectedText().size();
  if (!refused && cased == typed && (maxLength_ == 0 || kept + cased.size() <= maxLength_)) {
    // Untouched keys keep the box's own typing (and its completion).
    QComboBox::keyPressEvent(pEvent);
    return;
  }
  const bool anyValid = std::any_of(typed.begin(), typed.end(), [this](QChar ch) { return IsValidChar(ch); });
  // With no valid character nothing is inserted, because even an empty insert would delete the
  // selection.
  const bool cut = anyValid && !InsertFitting(cased);
  if (refused || cut) controls::Beep();
  pEvent->accept();
}
