/*
 * Keeps the invalid characters of a field as a sorted text without duplicates, so that
 * WithoutInvalidChars can test each character of a value by binary search, and appends new fields
 * to their collection.
 */
#include "core/import/ImportFields.h"

#include <algorithm>

QString TImportField::GetDisplayName() const {
  return caption_.isEmpty() ? QStringLiteral("TImportField") : caption_;
}

QString TImportField::InvalidChars() const { return invalidChars_; }

void TImportField::SetInvalidChars(const QString& value) {
  // By code point, so a character outside the basic plane stays whole.
  QList<uint> codes = value.toUcs4();
  // Sorting comes first because unique drops only equal neighbours, and the binary search needs
  // this order: "b;ab" is stored as ";ab".
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  invalidChars_ = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
}

QString TImportField::WithoutInvalidChars(const QString& text) const {
  if (invalidChars_.isEmpty()) return text;
  const QList<uint> invalid = invalidChars_.toUcs4();
  QList<uint> kept = text.toUcs4();
  // Compares whole code points, so a surrogate pair is never cut in half.
  kept.removeIf([&](uint c) { return std::binary_search(invalid.begin(), invalid.end(), c); });
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

TImportField& TImportFields::Add() { return items_.emplace_back(this); }

TImportField& TImportFields::Add(const QString& pCaption, const QString& pDataFieldName) {
  TImportField& field = Add();
  field.SetCaption(pCaption);
  field.SetDBFieldName(pDataFieldName);
  return field;
}
