/*
 * An editor that keeps its text inside a grid of lines and characters and lets in only what its
 * filter accepts. Keys, input method text, pasted text and SetText each filter and convert on
 * their own way in. Edits by the user then raise textChanged, where OnTextChanged reflows the
 * result; SetText and the limit setters reflow first and replace the document. The flag reflowing_
 * keeps the memo's own changes from starting another reflow, and lastKeyWasBackspace_ tells
 * OnTextChanged which way to move the caret.
 */
#include "app/entry/ZahloraSynMemo.h"

#include "common/controls/Beep.h"
#include "common/support/VantoUtils.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <optional>

namespace {

QString toLf(const QString& pCrLfText) { return QString(pCrLfText).replace(memotext::CrLf, QStringLiteral("\n")); }
// Expects plain "\n" breaks, as toPlainText gives them; a CR LF in the input would end up with a
// second CR.
QString toCrLf(const QString& pLfText) { return QString(pLfText).replace(u'\n', memotext::CrLf); }

void logKey(QChar pKey) {
  DebugLog(QStringLiteral("TZahloraSynMemo.KeyPress Key :") + pKey + QStringLiteral(" Code ") +
           QString::number(pKey.unicode()));
}

// Holds the flag for one scope and clears it on every way out. It sets false instead of restoring
// the former value, so two guards on the same flag must not be nested.
class ReflowGuard {
 public:
  explicit ReflowGuard(bool& pFlag) : flag_(pFlag) { flag_ = true; }
  ~ReflowGuard() { flag_ = false; }
  ReflowGuard(const ReflowGuard&) = delete;
  ReflowGuard& operator=(const ReflowGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TZahloraSynMemo::TZahloraSynMemo(QWidget* pParent) : QPlainTextEdit(pParent) {
  QFont fixed = font();
  fixed.setFamilies({QStringLiteral("Liberation Mono")});
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  setFont(fixed);
  // Without wrapping, each line on the screen is one line of the text, as the grid counts them.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &TZahloraSynMemo::OnTextChanged);
}

void TZahloraSynMemo::SetMaxLines(int pValue) {
  if (pValue == maxLines_) return;
  maxLines_ = pValue;
  // A lower limit applies to the present text at once, so lines beyond it are lost here.
  ReplaceDocumentText(memotext::Reflow(Text(), maxLines_, maxCharsPerLine_));
}

void TZahloraSynMemo::SetMaxCharsPerLine(int pValue) {
  if (pValue == maxCharsPerLine_) return;
  maxCharsPerLine_ = pValue;
  UpdateMinimumWidth();
  ReplaceDocumentText(memotext::Reflow(Text(), maxLines_, maxCharsPerLine_));
}

memotext::CharCase TZahloraSynMemo::Case() const {
  switch (charCase_) {
    case ecUpperCase: return memotext::CharCase::Upper;
    case ecLowerCase: return memotext::CharCase::Lower;
    case ecNormal: break;
  }
  return memotext::CharCase::Normal;
}

QString TZahloraSynMemo::TransformString(const QString& pStringToTransform) const {
  return memotext::TransformString(filter_, Case(), pStringToTransform);
}

QString TZahloraSynMemo::Text() const { return toCrLf(toPlainText()); }

void TZahloraSynMemo::SetText(const QString& pValue) {
  // The case is applied a second time because TransformString leaves replacement values as
  // written: with upper case, a replacement "ae" becomes "AE".
  const QString entered = memotext::ApplyCharCase(TransformString(memotext::NormalizeBreaks(pValue)), Case());
  ReplaceDocumentText(memotext::Reflow(entered, maxLines_, maxCharsPerLine_));
}

void TZahloraSynMemo::ReplaceDocumentText(const QString& pCrLfText) {
  // setPlainText resets the caret and the undo history, so an unchanged text is left alone.
  if (pCrLfText == Text()) return;
  ReflowGuard guard(reflowing_);
  setPlainText(toLf(pCrLfText));
}

// Gives what a typed character becomes, or nothing when it is refused. The character is converted
// first, so filter and replacement see the converted one; a replacement can be longer than one
// character.
std::optional<QString> TZahloraSynMemo::AcceptTyped(QChar pCh) const {
  const QString cased = memotext::ApplyCharCase(QString(pCh), Case());
  if (!IsValidChar(cased.at(0))) return std::nullopt;
  if (const auto replacement = filter_.ReplacementFor(cased.at(0)))
    return memotext::ApplyCharCase(*replacement, Case());
  return cased;
}

// A negative limit means the grid is never full.
bool TZahloraSynMemo::LinesAreFull() const { return maxLines_ >= 0 && Lines().size() >= maxLines_; }

void TZahloraSynMemo::keyPressEvent(QKeyEvent* pEvent) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(pEvent);
    return;
  }
  const int key = pEvent->key();
  const bool command = pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    logKey(u'\r');
    lastKeyWasBackspace_ = false;
    // With two lines "AB" and "C", a break behind the A would make three lines and Reflow would
    // drop the "C", so the key is refused instead.
    if (LinesAreFull()) {
      controls::Beep();
      pEvent->accept();
      return;
    }
    // Without modifiers: Shift+Enter would make a soft break inside the line.
    QKeyEvent plainEnter(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
    QPlainTextEdit::keyPressEvent(&plainEnter);
    pEvent->accept();
    return;
  }
  if (key == Qt::Key_Backspace && !command) {
    logKey(u'\b');
    // Set before the key is passed on, since the editor raises textChanged during that call and
    // OnTextChanged reads the flag there.
    lastKeyWasBackspace_ = true;
    QPlainTextEdit::keyPressEvent(pEvent);
    return;
  }
  if (key == Qt::Key_Escape) {
    logKey(QChar(27));
    lastKeyWasBackspace_ = false;
    if (!IsValidChar(QChar(27))) {
      controls::Beep();
      pEvent->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
    return;
  }

  const QString typed = pEvent->text();
  // The test for an empty text is needed because all_of is true for an empty range; without it,
  // arrow keys would count as printable and never reach the editor.
  const bool printable =
      !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar ch) { return ch.isPrint(); });
  // Shortcuts and navigation keys go to the editor unfiltered; text pasted by a shortcut is
  // filtered in insertFromMimeData.
  if (command || !printable) {
    QPlainTextEdit::keyPressEvent(pEvent);
    return;
  }

  QString accepted;
  bool anyAccepted = false;
  bool replaced = false;
  // One key event can carry several characters. Each is judged alone, so a refused one beeps
  // without holding back the others.
  for (const QChar ch : typed) {
    logKey(ch);
    lastKeyWasBackspace_ = false;
    const auto entered = AcceptTyped(ch);
    if (!entered) {
      controls::Beep();
      continue;
    }
    anyAccepted = true;
    replaced = replaced || filter_.ReplacementFor(ch).has_value();
    accepted += *entered;
  }
  pEvent->accept();
  if (!anyAccepted) return;
  if (accepted.size() == 1 && typed.size() == 1 && !replaced) {
    // The editor inserts the key itself, so overwrite mode and undo merging work as usual.
    QKeyEvent casedKey(QEvent::KeyPress, key, pEvent->modifiers(), accepted, pEvent->isAutoRepeat(),
                       pEvent->count());
    QPlainTextEdit::keyPressEvent(&casedKey);
    return;
  }
  // Reached when a replacement applies or the key brought more than one character; insertText also
  // replaces a selection.
  textCursor().insertText(accepted);
  ensureCursorVisible();
}

void TZahloraSynMemo::inputMethodEvent(QInputMethodEvent* pEvent) {
  // Text still being composed passes unchanged; filtering waits until the input method commits it.
  if (isReadOnly() || pEvent->commitString().isEmpty()) {
    QPlainTextEdit::inputMethodEvent(pEvent);
    return;
  }
  QString accepted;
  for (const QChar ch : pEvent->commitString()) {
    logKey(ch);
    lastKeyWasBackspace_ = false;
    const auto entered = ch.category() == QChar::Other_Control ? std::nullopt : AcceptTyped(ch);
    if (entered) accepted += *entered;
    else controls::Beep();
  }
  QInputMethodEvent filtered(pEvent->preeditString(), pEvent->attributes());
  // The replacement range is passed on, so the filtered text takes the place the input method
  // meant for the original.
  filtered.setCommitString(accepted, pEvent->replacementStart(), pEvent->replacementLength());
  QPlainTextEdit::inputMethodEvent(&filtered);
  pEvent->setAccepted(filtered.isAccepted());
}

bool TZahloraSynMemo::canInsertFromMimeData(const QMimeData* pSource) const {
  return !isReadOnly() && pSource->hasText();
}

void TZahloraSynMemo::insertFromMimeData(const QMimeData* pSource) {
  if (isReadOnly() || !pSource->hasText()) return;
  // Only the text is handed on, without other formats of the source. The grid is not applied here
  // but in OnTextChanged, once the text has been inserted.
  QMimeData plain;
  plain.setText(toLf(memotext::ApplyCharCase(TransformString(memotext::NormalizeBreaks(pSource->text())), Case())));
  QPlainTextEdit::insertFromMimeData(&plain);
}

// Example with four characters per line and lines to spare: typing E behind "ABCD" gives
// "ABCD\nE\n". The common prefix is 4 and the suffix 0, so "E" is replaced by "\nE\n" and the
// caret ends at 6, behind the E.
void TZahloraSynMemo::OnTextChanged() {
  if (reflowing_) return;
  ReflowGuard guard(reflowing_);

  const QString lfText = toPlainText();
  const QString current = toCrLf(lfText);
  const QString reflowed = memotext::Reflow(current, maxLines_, maxCharsPerLine_);
  if (reflowed == current) return;

  const int caret = memotext::CaretAfterReflow(
      reflowed, memotext::ToCrLfPosition(lfText, textCursor().position()), lastKeyWasBackspace_);

  // Only the part that differs is replaced, as one undo step with the edit
  // that caused it, so that undo does not land on a text that reflows again.
  const QString target = toLf(reflowed);
  const qsizetype common = std::min(lfText.size(), target.size());
  qsizetype prefix = 0;
  while (prefix < common && lfText.at(prefix) == target.at(prefix)) ++prefix;
  qsizetype suffix = 0;
  // Limiting the suffix to what the prefix left over keeps the two from overlapping when
  // characters repeat, as in "AA" becoming "A".
  while (suffix < common - prefix && lfText.at(lfText.size() - 1 - suffix) == target.at(target.size() - 1 - suffix))
    ++suffix;
  QTextCursor edit(document());
  edit.joinPreviousEditBlock();
  edit.setPosition(int(prefix));
  edit.setPosition(int(lfText.size() - suffix), QTextCursor::KeepAnchor);
  edit.insertText(target.mid(prefix, target.size() - suffix - prefix));
  edit.endEditBlock();

  QTextCursor caretCursor(document());
  // The reflow can shorten the text, and a position behind its end would be invalid for the
  // cursor.
  caretCursor.setPosition(std::min(memotext::ToLfPosition(reflowed, caret), int(target.size())));
  setTextCursor(caretCursor);
}

void TZahloraSynMemo::changeEvent(QEvent* pEvent) {
  QPlainTextEdit::changeEvent(pEvent);
  // The minimum width is measured in the current font, so a new font needs a new width.
  if (pEvent->type() == QEvent::FontChange) UpdateMinimumWidth();
}

void TZahloraSynMemo::UpdateMinimumWidth() {
  if (maxCharsPerLine_ < 0) {
    setMinimumWidth(0);
    return;
  }
  // One character more than a full line leaves room for the caret behind it.
  const int text = fontMetrics().horizontalAdvance(QString(maxCharsPerLine_ + 1, u'W'));
  const int margins = int(2 * document()->documentMargin()) + 2 * frameWidth() + contentsMargins().left() +
                      contentsMargins().right();
  // The scroll bar's width is always included, so its appearance does not cover the end of a full
  // line.
  setMinimumWidth(text + margins + verticalScrollBar()->sizeHint().width());
}
