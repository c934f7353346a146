#pragma once
// A single-line edit that lets only valid characters in: typed characters
// outside ValidChars are refused with a beep, characters with a replacement
// line arrive as their replacement, and text from anywhere else (paste keys,
// the context menu, the middle button, drops, input methods) is filtered the
// same way without touching the clipboard. OnChange is textChanged.

#include "common/controls/CharFilter.h"

#include <QClipboard>
#include <QLineEdit>

class QMenu;

class TVantoEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString ValidChars READ ValidChars WRITE SetValidChars)
  Q_PROPERTY(QStringList CharReplacements READ CharReplacements WRITE SetCharReplacements)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE SetCharCase)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)

 public:
  enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
  Q_ENUM(TEditCharCase)

  explicit TVantoEdit(QWidget* pParent = nullptr);

  QString ValidChars() const { return filter_.ValidChars; }
  void SetValidChars(const QString& pValue) { filter_.ValidChars = pValue; }
  QStringList CharReplacements() const { return filter_.CharReplacements; }
  void SetCharReplacements(const QStringList& pLines) { filter_.CharReplacements = pLines; }
  QStringList& GetCharReplacements() { return filter_.CharReplacements; }

  bool IsValidChar(QChar pCh) const { return filter_.IsValidChar(pCh); }
  QString TransformString(const QString& pText) const { return filter_.TransformString(pText); }

  QString Text() const { return text(); }
  // Stores the transformed text in the character case; no length limit applies.
  void SetText(const QString& pValue);

  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase pValue) { charCase_ = pValue; }
  // 0 is no limit. It limits what typing and pasting add, never what the program sets.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int pValue) { maxLength_ = qMax(0, pValue); }
  // Characters MaxLength does not count, such as the blanks a field puts
  // between groups of digits.
  QString UncountedChars() const { return uncountedChars_; }
  void SetUncountedChars(const QString& pValue) { uncountedChars_ = pValue; }
  // Whether the first click after entering the edit selects the whole text.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool pValue) { autoSelect_ = pValue; }

  // Pastes the filtered text of the clipboard (or the selection) at the cursor.
  void PasteFrom(QClipboard::Mode pMode);
  // The standard context menu whose Paste filters.
  QMenu* CreateContextMenu();

 signals:
  void OnEnter();
  void OnExit();

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void inputMethodEvent(QInputMethodEvent* pEvent) override;
  void dropEvent(QDropEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void mouseReleaseEvent(QMouseEvent* pEvent) override;
  void focusInEvent(QFocusEvent* pEvent) override;
  void focusOutEvent(QFocusEvent* pEvent) override;

 private:
  QString ApplyCharCase(const QString& pText) const;
  qsizetype CountedLength(QStringView pText) const;
  // pText cut to what MaxLength leaves once pReplaced is gone.
  QString FitToRoom(const QString& pText, const QString& pReplaced) const;
  // Text that arrives other than by typing, filtered; replaces the selection.
  void InsertArrivedText(const QString& pRaw);
  void TypeText(const QString& pTyped);

  controls::CharFilter filter_;
  TEditCharCase charCase_ = ecNormal;
  int maxLength_ = 0;
  QString uncountedChars_;
  bool autoSelect_ = true;
  bool selectOnClick_ = false;
};

// The width at which pEdit shows pText whole: the text with the edit's frame
// and margins.
int EditWidthForText(const QLineEdit* pEdit, const QString& pText);
