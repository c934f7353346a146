#include "platform/tables/IsolatedTableSource.h"

#include "platform/process/LimitedChildProcess.h"
#include "platform/tables/TableReaderChild.h"
#include "platform/tables/TableReaderMessages.h"
#include "platform/tables/TableSourceError.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex& readerProgramMutex() {
  static std::mutex mutex;
  return mutex;
}

QString& readerProgramOverride() {
  static QString path;
  return path;
}

// A sound file gives the child's next answer well within a second; a child
// that keeps the program waiting eight seconds for it is stuck in a damaged
// file. The processor limit only backs that up: a large table streamed in
// many answers may take a minute. The lifetime ends a child that nobody
// reads from any more (a program that went away, a question left open).
LimitedChildProcess::Limits tableReaderLimits() {
  LimitedChildProcess::Limits limits;
  limits.processorSeconds = 120;
  limits.longestWait = std::chrono::seconds(8);
  limits.lifetime = std::chrono::minutes(10);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The whole address space of the child, its libraries included (about
  // 100 MB of it); a sanitizer's run-time reserves terabytes and runs
  // without this limit.
  limits.addressSpaceBytes = qint64(300) * 1024 * 1024;
#endif
  return limits;
}

// What one conversation may hand over: far more than any order list, and
// far less than would make the program run out of memory, however the child
// splits it into messages.
constexpr qint64 kConversationBytes = qint64(128) * 1024 * 1024;
constexpr qint64 kConversationValues = qint64(16) * 1024 * 1024;

// One request to one child: its messages in order, every failure a
// TableSourceError naming the file.
class TableReaderConversation {
 public:
  TableReaderConversation(const QString& path, IsolatedTableSource::FileKind kind, const char* operation,
                          const QString& table = QString())
      : path_(path) {
    QStringList arguments{QLatin1String(kind == IsolatedTableSource::FileKind::Xls ? kTableReaderXls : kTableReaderAccess),
                          QLatin1String(operation), path};
    if (!table.isNull()) arguments.append(table);
    try {
      child_ = std::make_unique<LimitedChildProcess>(IsolatedTableSource::readerProgram(), arguments, tableReaderLimits());
    } catch (const LimitedChildProcess::Failure& failure) {
      fail(failure);
    }
  }

  // The next message of the answer; a refusal is thrown as its reason. A
  // row wider than `widestRow` is nonsense.
  TableReaderMessage next(int widestRow = kTableReaderMostColumns) {
    QByteArray bytes;
    try {
      bytes = child_->nextMessage();
    } catch (const LimitedChildProcess::Failure& failure) {
      fail(failure);
    }
    bytesSoFar_ += bytes.size();
    if (bytesSoFar_ > kConversationBytes) tooLarge();
    std::optional<TableReaderMessage> message = TableReaderMessage::decode(bytes, widestRow);
    bytes.clear();
    if (!message) throw TableSourceError::damagedFile(path_);
    if (message->type == TableReaderMessage::Type::Refusal) throw TableSourceError(path_, message->reason);
    valuesSoFar_ += qint64(message->row.size()) + message->names.size();
    if (valuesSoFar_ > kConversationValues) tooLarge();
    return std::move(*message);
  }

  TableReaderMessage next(TableReaderMessage::Type expected) {
    TableReaderMessage message = next();
    if (message.type != expected) throw TableSourceError::damagedFile(path_);
    return message;
  }

 private:
  [[noreturn]] void fail(const LimitedChildProcess::Failure& failure) const {
    if (failure.kind() == LimitedChildProcess::Failure::Kind::NotStarted)
      throw TableSourceError(path_, QStringLiteral("the reader of the file cannot be started: %1").arg(QString::fromStdString(failure.what())));
    throw TableSourceError::damagedFile(path_);
  }

  [[noreturn]] void tooLarge() const {
    throw TableSourceError::tooLarge(path_, kConversationBytes / (1024 * 1024), kConversationValues);
  }

  QString path_;
  std::unique_ptr<LimitedChildProcess> child_;
  qint64 bytesSoFar_ = 0;
  qint64 valuesSoFar_ = 0;
};

TableReaderMessage namesFromChild(const QString& path, IsolatedTableSource::FileKind kind, const char* operation,
                                  const QString& table = QString()) {
  TableReaderConversation child(path, kind, operation, table);
  TableReaderMessage names = child.next(TableReaderMessage::Type::Names);
  child.next(TableReaderMessage::Type::End);
  return names;
}

class IsolatedTableReader : public TableReader {
 public:
  IsolatedTableReader(const QString& path, IsolatedTableSource::FileKind kind, const QString& table)
      : child_(path, kind, kTableReaderRows, table), path_(path) {
    const TableReaderMessage size = child_.next(TableReaderMessage::Type::RowCount);
    rowCount_ = size.rowCount;
    columnCount_ = size.columnCount;
  }

  std::optional<qint64> rowCount() const override { return rowCount_; }
  std::optional<int> columnCount() const override { return columnCount_; }

  bool next(TableRow& row) override {
    if (ended_) return false;
    TableReaderMessage message = child_.next(columnCount_);
    if (message.type == TableReaderMessage::Type::End) {
      ended_ = true;
      return false;
    }
    if (message.type != TableReaderMessage::Type::Row) throw TableSourceError::damagedFile(path_);
    row = std::move(message.row);
    return true;
  }

 private:
  TableReaderConversation child_;
  QString path_;
  std::optional<qint64> rowCount_;
  int columnCount_ = 0;
  bool ended_ = false;
};

}  // namespace

IsolatedTableSource::IsolatedTableSource(const QString& path, FileKind kind) : path_(path), kind_(kind) {
  TableReaderMessage tables = namesFromChild(path, kind, kTableReaderTables);
  tableNames_ = std::move(tables.names);
  hiddenTableNames_ = std::move(tables.hiddenNames);
}

QStringList IsolatedTableSource::columnNames(const QString& table) {
  return namesFromChild(path_, kind_, kTableReaderColumns, table).names;
}

std::unique_ptr<TableReader> IsolatedTableSource::openTable(const QString& table) {
  return std::make_unique<IsolatedTableReader>(path_, kind_, table);
}

void IsolatedTableSource::setReaderProgram(const QString& path) {
  const std::lock_guard lock(readerProgramMutex());
  readerProgramOverride() = path;
}

QString IsolatedTableSource::readerProgram() {
  {
    const std::lock_guard lock(readerProgramMutex());
    if (!readerProgramOverride().isEmpty()) return readerProgramOverride();
  }
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(program).dir().filePath(QStringLiteral("zahlora-table-reader"));
}

}  // namespace platform
