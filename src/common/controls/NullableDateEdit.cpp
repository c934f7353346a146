#include "common/controls/NullableDateEdit.h"

#include <QLocale>

TNullableDateEdit::TNullableDateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  // The locale's short date with a four-digit year.
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  setDisplayFormat(format);
  setMinimumDate(QDate(1899, 12, 30));
  // A blank, since an empty special text would show the date itself.
  setSpecialValueText(QStringLiteral(" "));
  Clear();
}

void TNullableDateEdit::SetDate(const QDate& value) {
  if (!value.isValid() || value <= minimumDate())
    Clear();
  else
    setDate(value);
}
