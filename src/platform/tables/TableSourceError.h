#pragma once
// The one error every table source raises: which source failed and why.

#include <QString>

#include <stdexcept>

namespace platform {

class TableSourceError : public std::runtime_error {
 public:
  TableSourceError(QString source, QString reason)
      : TableSourceError(source, reason, source + QStringLiteral(": ") + reason) {}

  // A file whose reader crashed, ran out of its time or memory, or answered
  // nonsense; the message names the file itself.
  static TableSourceError damagedFile(const QString& path) {
    const QString message = QStringLiteral("The file %1 could not be read: it seems to be damaged").arg(path);
    return TableSourceError(path, message, message);
  }

  // A file whose reader handed over more than one table may hold.
  static TableSourceError tooLarge(const QString& path, qint64 megabytes, qint64 values) {
    const QString message = QStringLiteral("The file %1 could not be read: a table of more than %2 MB or %3 values is not read")
                                .arg(path)
                                .arg(megabytes)
                                .arg(values);
    return TableSourceError(path, message, message);
  }

  // The file path or the data source (never with its password).
  const QString& source() const { return source_; }
  const QString& reason() const { return reason_; }
  const QString& message() const { return message_; }

 private:
  TableSourceError(QString source, QString reason, QString message)
      : std::runtime_error(message.toStdString()),
        source_(std::move(source)),
        reason_(std::move(reason)),
        message_(std::move(message)) {}

  QString source_;
  QString reason_;
  QString message_;
};

}  // namespace platform
