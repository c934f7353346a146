#include "common/controls/VantoComboBox.h"

#include "common/controls/Beep.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

TVantoComboBox::TVantoComboBox(QWidget* pParent) : QComboBox(pParent) {}

void TVantoComboBox::keyPressEvent(QKeyEvent* pEvent) {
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
  if (refused) controls::Beep();
  if (!refused && accepted == typed) {
    QComboBox::keyPressEvent(pEvent);
    return;
  }
  // A replacement or a partly refused text goes into the edit part; a
  // drop-down list without one has no place for it.
  const bool anyValid = std::any_of(typed.begin(), typed.end(), [this](QChar ch) { return IsValidChar(ch); });
  if (lineEdit() != nullptr && anyValid) lineEdit()->insert(accepted);
  pEvent->accept();
}
