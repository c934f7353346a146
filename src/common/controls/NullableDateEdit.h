#pragma once
// A date edit that can be empty: its minimum date stands for "no date" and
// shows as an empty field. The calendar pops up for choosing.

#include <QDateEdit>

class TNullableDateEdit : public QDateEdit {
  Q_OBJECT

 public:
  explicit TNullableDateEdit(QWidget* parent = nullptr);

  bool IsEmpty() const { return date() == minimumDate(); }
  // The date, or an invalid one when empty.
  QDate Date() const { return IsEmpty() ? QDate() : date(); }
  // An invalid date empties the field.
  void SetDate(const QDate& value);
  void Clear() { setDate(minimumDate()); }
};

using NullableDateEdit = TNullableDateEdit;
