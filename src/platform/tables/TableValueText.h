#pragma once
// The text of a table value as the import hands it on: in the given locale,
// without group separators, so that reading the text back in the same locale
// gives the value the source held.

#include "platform/tables/TableValue.h"

#include <QLocale>
#include <QString>

namespace platform {

// Null: empty. Numbers: the locale's decimal point and minus sign, no
// grouping, never an exponent; a decimal keeps 15 significant digits (0.1+0.2
// shows 0.3), a Currency is exact. Dates: the locale's short date with a
// four-digit year, followed by the short time when the time is not midnight.
// Booleans: "True" or "False". Errors: their name ("#DIV/0!").
QString tableValueText(const TableValue& value, const QLocale& locale = QLocale());

// The text the cell shows where that is the value wanted (a name, a
// purpose): an integer shown padded with zeros keeps them ("004711"); any
// other value as tableValueText gives it.
QString tableValueShownText(const TableValue& value, const QLocale& locale = QLocale());

}  // namespace platform
