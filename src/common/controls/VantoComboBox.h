#pragma once
// A combo box whose typed characters pass the same filter as TVantoEdit's:
// refused characters beep, replaced ones arrive as their replacement. Pasted
// text is not filtered. OnChange is activated.

#include "common/controls/CharFilter.h"

#include <QComboBox>

class TVantoComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString ValidChars READ ValidChars WRITE SetValidChars)

 public:
  explicit TVantoComboBox(QWidget* pParent = nullptr);

  QString ValidChars() const { return filter_.ValidChars; }
  void SetValidChars(const QString& pValue) { filter_.ValidChars = pValue; }
  QStringList& GetCharReplacements() { return filter_.CharReplacements; }

  bool IsValidChar(QChar pCh) const { return filter_.IsValidChar(pCh); }
  QString TransformString(const QString& pText) const { return filter_.TransformString(pText); }

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;

 private:
  controls::CharFilter filter_;
};
