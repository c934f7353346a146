#include "common/controls/VantoComboBox.h"

#include "common/controls/Beep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

TVantoComboBox::TVantoComboBox(QWidget* pParent) : QComboBox(pParent) {}

void TVantoComboBox::showPopup() {
  emit OnDropDown();
  QComboBox::showPopup();
}

QString TVantoComboBox::ApplyCharCase(const QString& pText) const {
  if (charCase_ == ecNormal) return pText;
  QString result(pText);
  for (QChar& ch : result) ch = charCase_ == ecUpperCase ? ch.toUpper() : ch.toLower();
  return result;
}

bool TVantoComboBox::InsertFitting(const QString& pText) {
  QLineEdit* edit = lineEdit();
  QString fitting = pText;
  if (maxLength_ > 0) {
    const qsizetype kept = edit->text().size() - edit->selectedText().size();
    fitting = pText.left(qMax<qsizetype>(0, maxLength_ - kept));
  }
  edit->insert(fitting);
  return fitting.size() == pText.size();
}

void TVantoComboBox::keyPressEvent(QKeyEvent* pEvent) {
  if (lineEdit() != nullptr && !lineEdit()->isReadOnly() && pEvent->matches(QKeySequence::Paste)) {
    if (!InsertFitting(ApplyCharCase(QGuiApplication::clipboard()->text()))) controls::Beep();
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
  const bool cut = anyValid && !InsertFitting(cased);
  if (refused || cut) controls::Beep();
  pEvent->accept();
}
