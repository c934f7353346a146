#include "core/data/TransactionExportRows.h"

#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/SQLiteReadConnection.h"
#include "core/database/SQLiteStatement.h"
#include "platform/threads/OrderedWorkers.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The columns read, in the order of the statement below.
enum class ExportColumn {
  traID, traKind, traOpenProcess, traAmount, traTransactionDate, traExtendedType, traPurpose1, traPurpose2,
  traPurpose3, traPurpose4, traAccountID, traRecipientName1, traRecipientName2, traAddress1, traAddress2, traIBAN,
  traBIC, traCountryCode, traCurrency
};

const QString& exportRowsSelect() {
  static const QString text = QStringLiteral(
      "SELECT traID, traKind, traOpenProcess, traAmount, traTransactionDate, traExtendedType, traPurpose1, "
      "traPurpose2, traPurpose3, traPurpose4, traAccountID, traRecipientName1, traRecipientName2, traAddress1, "
      "traAddress2, traIBAN, traBIC, traCountryCode, traCurrency FROM Transactions ");
  return text;
}

// The rows of the IDs of a JSON array.
const QString& exportRowsStatement() {
  static const QString text =
      exportRowsSelect() + QStringLiteral("WHERE traID IN (SELECT value FROM json_each(?)) ORDER BY traID");
  return text;
}

// The rows from one ID to another: cheaper to step than a list where most
// IDs between them are listed.
const QString& exportRowsInRangeStatement() {
  static const QString text = exportRowsSelect() + QStringLiteral("WHERE traID BETWEEN ? AND ? ORDER BY traID");
  return text;
}

// Rows of the statement as values; the dates of a list repeat, so each
// stored text is converted once.
class ExportRowDecoder {
 public:
  void Read(const TSQLiteStatement& rows, TExportRow& row) {
    const auto text = [&](ExportColumn column) { return rows.String(int(column)); };
    const auto number = [&](ExportColumn column) { return rows.Integer(int(column)); };
    row.id = number(ExportColumn::traID);
    row.kind = number(ExportColumn::traKind);
    row.open = number(ExportColumn::traOpenProcess) == 1;
    row.amount = rows.Field(int(ExportColumn::traAmount)).AsCurrency();
    row.transactionDate = date(rows, int(ExportColumn::traTransactionDate));
    row.extendedType = repeatedText(rows, int(ExportColumn::traExtendedType), extendedType_);
    row.purpose1 = text(ExportColumn::traPurpose1);
    row.purpose2 = text(ExportColumn::traPurpose2);
    row.purpose3 = text(ExportColumn::traPurpose3);
    row.purpose4 = text(ExportColumn::traPurpose4);
    row.accountId = number(ExportColumn::traAccountID);
    row.recipientName1 = text(ExportColumn::traRecipientName1);
    row.name = row.recipientName1;
    row.recipientName2 = text(ExportColumn::traRecipientName2);
    row.address1 = text(ExportColumn::traAddress1);
    row.address2 = text(ExportColumn::traAddress2);
    row.iban = text(ExportColumn::traIBAN);
    row.bic = text(ExportColumn::traBIC);
    row.countryCode = number(ExportColumn::traCountryCode);
    row.currency = repeatedText(rows, int(ExportColumn::traCurrency), currency_);
    row.facts = TExportOrderFacts();
  }

 private:
  QDateTime date(const TSQLiteStatement& rows, int column) {
    if (rows.Type(column) != TSQLiteStatement::TextValue) return rows.Field(column).AsDateTime();
    const QByteArrayView text = rows.Utf8(column);
    if (!knownDate_ || text != QByteArrayView(dateText_)) {
      dateText_ = text.toByteArray();
      date_ = rows.Field(column).AsDateTime();
      knownDate_ = true;
    }
    return date_;
  }

  // A text most rows share (the text key, the currency) is shared, not
  // made anew for each row.
  struct Repeated {
    QByteArray bytes;
    QString text;
  };
  static QString repeatedText(const TSQLiteStatement& rows, int column, Repeated& last) {
    if (rows.Type(column) != TSQLiteStatement::TextValue) return rows.String(column);
    const QByteArrayView bytes = rows.Utf8(column);
    if (last.text.isNull() || bytes != QByteArrayView(last.bytes)) {
      last.bytes = bytes.toByteArray();
      last.text = rows.Text(column);
    }
    return last.text;
  }

  bool knownDate_ = false;
  QByteArray dateText_;
  QDateTime date_;
  Repeated extendedType_, currency_;
};

void readOnCallersThread(TVantoConnection& connection, const QList<qint64>& ids,
                         const std::function<void(TExportRow&)>& take) {
  const QByteArray idsJson = TransactionIdsJsonUtf8(ids);  // bound as it stands: kept while the statement is
  TSQLiteStatement rows(connection, exportRowsStatement());
  rows.BindUtf8(1, idsJson);
  ExportRowDecoder decoder;
  TExportRow row;
  while (rows.Step()) {
    decoder.Read(rows, row);
    take(row);
  }
}

// Chunks read ahead of the one taken, per worker: bounds the memory.
constexpr std::size_t kChunksAheadPerWorker = 2;
// Pages a worker's connection keeps: enough for the path from the table's
// root to the page read, as each page of rows is stepped over once.
constexpr int kCachePagesPerWorker = 16;

int readAheadWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return int(std::clamp(processors > 1 ? processors - 1 : 1U, 1U, 7U));
}

// Where each chunk of `count` sorted IDs starts, and last, `count`. The
// first chunks are short, so that the taker starts early; the rest hold
// `idsPerChunk` each.
std::vector<qsizetype> chunkStartsOf(qsizetype count, qsizetype idsPerChunk) {
  constexpr qsizetype kFirstChunkIds = 128;
  std::vector<qsizetype> starts;
  qsizetype size = std::min(kFirstChunkIds, idsPerChunk);
  for (qsizetype at = 0; at < count; at += size, size = std::min(2 * size, idsPerChunk)) starts.push_back(at);
  starts.push_back(count);
  return starts;
}

// Worker threads read chunks of the sorted IDs, each on its own connection;
// the caller takes the chunks in order, while at most a few per worker are
// read ahead of the one it takes.
class ReadAheadExportRows {
 public:
  ReadAheadExportRows(const QString& file, const QList<qint64>& sortedIds, int workers,
                      const std::function<void(TExportRow&)>& workOut)
      : file_(file), workOut_(workOut), ids_(sortedIds),
        chunkStarts_(chunkStartsOf(sortedIds.size(), std::max<qsizetype>(1, ExportReadAhead().idsPerChunk))),
        chunkCount_(chunkStarts_.size() - 1), readers_(std::size_t(std::max(workers, 1))) {
    // The first is opened here, so that a file the workers could not read is
    // noticed before any row; the others open on their threads, while the
    // first chunks are read.
    open(readers_.front());
    workers_.emplace(workers, int(kChunksAheadPerWorker) * workers,
                     [this](std::size_t& index, int worker) { return read(readers_[std::size_t(worker)], index, worker); });
  }

  void TakeAll(const std::function<void(TExportRow&)>& take) {
    std::size_t put = 0;
    const auto putWhileThereIsRoom = [&] {
      while (put < chunkCount_ && workers_->HasRoom()) workers_->Put(put++);
      if (put == chunkCount_) workers_->Close();
    };
    putWhileThereIsRoom();
    while (std::optional<Chunk> chunk = workers_->Take()) {
      putWhileThereIsRoom();
      for (TExportRow& row : chunk->rows) take(row);
      if (chunk->failure) std::rethrow_exception(chunk->failure);
      retire(chunk->worker, std::move(chunk->rows));
    }
  }

 private:
  struct Reader {
    std::unique_ptr<TSQLiteReadConnection> connection;
    QByteArray idsJson;  // bound to `listed` as it stands: goes after it
    std::unique_ptr<TSQLiteStatement> listed, inRange;
    ExportRowDecoder decoder;
    std::unique_ptr<std::mutex> retiredMutex = std::make_unique<std::mutex>();
    std::vector<std::vector<TExportRow>> retired;  // taken rows this reader's worker frees
  };
  struct Chunk {
    std::vector<TExportRow> rows;
    std::exception_ptr failure;  // raised after the rows
    int worker = 0;              // the one that read it
  };

  // Facts that cannot be worked out here are worked out by the taker, which
  // then meets what went wrong itself.
  void workOutFacts(TExportRow& row) {
    try {
      workOut_(row);
    } catch (...) {
      row.facts = TExportOrderFacts();
    }
  }

  // The rows taken are freed by the worker that read them: their memory came
  // from its allocator, and freeing it on another thread costs both threads
  // dearly.
  void retire(int worker, std::vector<TExportRow>&& rows) {
    Reader& reader = readers_[std::size_t(worker)];
    const std::lock_guard lock(*reader.retiredMutex);
    reader.retired.push_back(std::move(rows));
  }
  static void freeRetired(Reader& reader) {
    std::vector<std::vector<TExportRow>> rows;
    {
      const std::lock_guard lock(*reader.retiredMutex);
      rows.swap(reader.retired);
    }
  }

  void open(Reader& reader) const {
    reader.connection = std::make_unique<TSQLiteReadConnection>(file_);
    reader.connection->LimitCacheTo(kCachePagesPerWorker);
    reader.listed = std::make_unique<TSQLiteStatement>(reader.connection->Handle(), exportRowsStatement());
    reader.inRange = std::make_unique<TSQLiteStatement>(reader.connection->Handle(), exportRowsInRangeStatement());
  }

  // Where at least every other ID between the first and the last is listed,
  // the rows between them are stepped and the ones not listed passed over.
  static bool dense(const QList<qint64>& sortedIds) {
    return quint64(sortedIds.back()) - quint64(sortedIds.front()) < 2 * quint64(sortedIds.size());
  }

  Chunk read(Reader& reader, std::size_t index, int worker) {
    freeRetired(reader);
    Chunk chunk;
    chunk.worker = worker;
    const qsizetype first = chunkStarts_[index];
    const QList<qint64> ids = ids_.mid(first, chunkStarts_[index + 1] - first);
    ++ExportReadAhead().chunksReadAhead;
    chunk.rows.reserve(std::size_t(ids.size()));
    try {
      if (!reader.connection) open(reader);
      const bool inRange = dense(ids);
      TSQLiteStatement& rows = inRange ? *reader.inRange : *reader.listed;
      rows.Reset();
      if (inRange) {
        rows.Bind(1, ids.front());
        rows.Bind(2, ids.back());
      } else {
        reader.idsJson = TransactionIdsJsonUtf8(ids);
        rows.BindUtf8(1, reader.idsJson);
      }
      qsizetype listedAt = 0;
      while (rows.Step()) {
        if (inRange) {
          const qint64 id = rows.Integer(int(ExportColumn::traID));
          while (listedAt < ids.size() && ids[listedAt] < id) ++listedAt;
          if (listedAt == ids.size() || ids[listedAt] != id) continue;
        }
        TExportRow row;
        reader.decoder.Read(rows, row);
        if (workOut_) workOutFacts(row);
        chunk.rows.push_back(std::move(row));
      }
    } catch (...) {
      chunk.failure = std::current_exception();
    }
    return chunk;
  }

  const QString file_;
  const std::function<void(TExportRow&)> workOut_;
  const QList<qint64> ids_;
  const std::vector<qsizetype> chunkStarts_;
  const std::size_t chunkCount_;
  std::vector<Reader> readers_;
  // Last: its threads end before the readers they use go.
  std::optional<TOrderedWorkers<std::size_t, Chunk>> workers_;
};

}  // namespace

TExportReadAhead& ExportReadAhead() {
  static TExportReadAhead settings;
  return settings;
}

void ReadExportRows(TVantoConnection& connection, const QList<qint64>& ids,
                    const std::function<void(TExportRow&)>& workOut, const std::function<void(TExportRow&)>& take) {
  if (ids.isEmpty()) return;
  const QString file =
      ids.size() >= ExportReadAhead().fromIds ? TSQLiteReadConnection::SharedReadableFile(connection) : QString();
  if (file.isEmpty()) {
    readOnCallersThread(connection, ids, take);
    return;
  }
  QList<qint64> sorted = ids;
  if (!std::is_sorted(sorted.cbegin(), sorted.cend())) std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::optional<TSQLiteReadSnapshot> snapshot;
  std::optional<ReadAheadExportRows> reading;
  try {
    snapshot.emplace(file);
    reading.emplace(file, sorted, readAheadWorkers(), workOut);
  } catch (const std::exception&) {
    // No second connection or thread could be had (the file is busy, or the system is out of
    // threads): the program's own connection reads as it always could.
    reading.reset();
    snapshot.reset();
    readOnCallersThread(connection, ids, take);
    return;
  }
  reading->TakeAll(take);
}
