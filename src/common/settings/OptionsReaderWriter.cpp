/*
 * Converts stored texts to typed values for the settings stores and passes on read errors. A text
 * that fails raises EConvertError, which Converted catches and hands to ReportReadError before it
 * returns the default.
 */
#include "common/settings/OptionsReaderWriter.h"

#include "common/support/VantoUtils.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void raiseNoValue(const QString& text, const char* kind) {
  throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)));
}

qint64 decimal(const QString& text, qint64 min, qint64 max, const char* kind) {
  // Spaces may lead but not follow: " 12" passes and "12 " does not.
  static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+$"));
  if (!number.match(text).hasMatch()) raiseNoValue(text, kind);
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  // Digits beyond 64 bits clear ok; a number that fits there may still lie outside the caller's
  // range.
  if (!ok || value < min || value > max) raiseNoValue(text, kind);
  return value;
}

}  // namespace

int TOptionsReaderWriterBase::TextToInteger(const QString& Text) {
  return static_cast<int>(
      decimal(Text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "integer"));
}

qint64 TOptionsReaderWriterBase::TextToInt64(const QString& Text) {
  return decimal(Text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), "integer");
}

bool TOptionsReaderWriterBase::TextToBool(const QString& Text) {
  if (Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  // NaN as the fallback tells an unreadable text from a real 0, which means False.
  const double number = ParseFloat(Text, QLatin1Char('.'), std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(number)) raiseNoValue(Text, "boolean");
  return number != 0;
}

void TOptionsReaderWriterBase::ReportReadError(const QString& Name, const Exception& E) {
  if (onReadError_) {
    onReadError_(this, Name, E);
  } else {
    DefaultReadError(Name, E);
  }
}
