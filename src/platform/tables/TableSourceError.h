#pragma once
// The one error every table source raises: which source failed and why.

#include <QString>

#include <stdexcept>

namespace platform {

class TableSourceError : public std::runtime_error {
 public:
  TableSourceError(QString source, QString reason)
      : std::runtime_error((source + QStringLiteral(": ") + reason).toStdString()),
        source_(std::move(source)),
        reason_(std::move(reason)) {}

  // The file path or the data source (never with its password).
  const QString& source() const { return source_; }
  const QString& reason() const { return reason_; }
  QString message() const { return source_ + QStringLiteral(": ") + reason_; }

 private:
  QString source_;
  QString reason_;
};

}  // namespace platform
