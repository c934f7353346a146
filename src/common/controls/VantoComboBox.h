#pragma once
// A combo box whose typed characters pass the same filter as TVantoEdit's:
// refused characters beep, replaced ones arrive as their replacement.
// OnChange is activated; OnDropDown comes right before the list opens, so a
// handler may still fill it.
//
// An editable box shows typed and pasted text in CharCase and keeps its edit
// text within MaxLength (0: no limit); neither touches text the program sets.
// Its edit part is a TVantoEdit with the box's settings, so every paste (keys,
// context menu, middle button), drop and input method passes the filter too.

#include "common/controls/CharFilter.h"

#include <QComboBox>

class TVantoEdit;

class TVantoComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
  Q_PROPERTY(QString ValidChars READ ValidChars WRITE SetValidChars)
  Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE SetCharCase)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

 public:
  enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
  Q_ENUM(TEditCharCase)

  explicit TVantoComboBox(QWidget* pParent = nullptr);

  QString ValidChars() const { return filter_.ValidChars; }
  void SetValidChars(const QString& pValue) { filter_.ValidChars = pValue; }
  QStringList& GetCharReplacements() { return filter_.CharReplacements; }

  bool IsValidChar(QChar pCh) const { return filter_.IsValidChar(pCh); }
  QString TransformString(const QString& pText) const { return filter_.TransformString(pText); }

  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase pValue) { charCase_ = pValue; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int pValue) { maxLength_ = qMax(0, pValue); }

  // Hides QComboBox::setEditable (the property above routes to it as well):
  // the edit part it makes is a TVantoEdit.
  void setEditable(bool pEditable);
  // The edit part; null for a drop-down list.
  TVantoEdit* Edit() const;

  void showPopup() override;

 signals:
  void OnDropDown();

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  QString ApplyCharCase(const QString& pText) const;
  // Inserts pText into the edit part, cut to what MaxLength leaves; false
  // when something was cut.
  bool InsertFitting(const QString& pText);
  // Gives the edit part the box's filter, case and limit (they may have
  // changed since, GetCharReplacements hands out the list itself).
  void SyncEdit() const;

  TEditCharCase charCase_ = ecNormal;
  int maxLength_ = 0;
  controls::CharFilter filter_;
};
