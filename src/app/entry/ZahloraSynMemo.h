#pragma once
// The multi-line edit for the purpose lines of an order. It keeps its text in
// a grid of MaxLines lines of MaxCharsPerLine characters while the user types
// or pastes: characters outside ValidChars are refused with a beep, characters
// with a replacement line arrive as the line's value, text running past the
// line width moves onto the next line, and Enter is refused with a beep once
// the lines are full. Everything that enters is shown in the character case.
//
// Text() and SetText() use CR LF line breaks. Tab moves the focus. Pasted,
// dropped and middle-clicked text arrives as plain text through the same
// filter, and the clipboard is never written.

#include "app/entry/MemoText.h"
#include "common/controls/CharFilter.h"

#include <QPlainTextEdit>

#include <optional>

class TZahloraSynMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString ValidChars READ ValidChars WRITE SetValidChars)
  Q_PROPERTY(QStringList CharReplacements READ CharReplacements WRITE SetCharReplacements)
  Q_PROPERTY(int MaxLines READ MaxLines WRITE SetMaxLines)
  Q_PROPERTY(int MaxCharsPerLine READ MaxCharsPerLine WRITE SetMaxCharsPerLine)
  Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE SetCharCase)
  Q_PROPERTY(QString Text READ Text WRITE SetText)

 public:
  enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
  Q_ENUM(TEditCharCase)

  explicit TZahloraSynMemo(QWidget* pParent = nullptr);

  QString ValidChars() const { return filter_.ValidChars; }
  void SetValidChars(const QString& pValue) { filter_.ValidChars = pValue; }
  QStringList CharReplacements() const { return filter_.CharReplacements; }
  void SetCharReplacements(const QStringList& pLines) { filter_.CharReplacements = pLines; }
  QStringList& GetCharReplacements() { return filter_.CharReplacements; }

  // -1: no limit. A new value reflows the text at once.
  int MaxLines() const { return maxLines_; }
  void SetMaxLines(int pValue);
  int MaxCharsPerLine() const { return maxCharsPerLine_; }
  void SetMaxCharsPerLine(int pValue);

  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase pValue) { charCase_ = pValue; }

  bool IsValidChar(QChar pCh) const { return filter_.IsValidChar(pCh); }
  // The text as it would enter by pasting (replacement values as written).
  QString TransformString(const QString& pStringToTransform) const;

  QString Text() const;
  // Transformed, shown in the character case and reflowed. When the result
  // equals the current text, the document and its signals stay untouched, so
  // putting back an unchanged text marks nothing as modified.
  void SetText(const QString& pValue);
  QStringList Lines() const { return memotext::Lines(Text()); }

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void inputMethodEvent(QInputMethodEvent* pEvent) override;
  bool canInsertFromMimeData(const QMimeData* pSource) const override;
  void insertFromMimeData(const QMimeData* pSource) override;
  void changeEvent(QEvent* pEvent) override;

 private:
  memotext::CharCase Case() const;
  // A typed character as it enters: its replacement or itself, in the case;
  // nothing when refused.
  std::optional<QString> AcceptTyped(QChar pCh) const;
  bool LinesAreFull() const;
  void OnTextChanged();
  // Replaces the document's text by pCrLfText (unless equal) outside the change handler.
  void ReplaceDocumentText(const QString& pCrLfText);
  void UpdateMinimumWidth();

  controls::CharFilter filter_;
  TEditCharCase charCase_ = ecNormal;
  int maxLines_ = -1;
  int maxCharsPerLine_ = -1;
  bool reflowing_ = false;
  bool lastKeyWasBackspace_ = false;
};
