#include "core/database/FoldedSearchText.h"

#include "core/database/SQLiteReadConnection.h"
#include "core/database/UnicodeNoCase.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include <sqlite3.h>
#include <sys/mman.h>

namespace {

// Bytes valid UTF-8 never holds, so that no folded search text holds them:
// the end of a field and the end of a row. Such a byte in a stored text can
// no more be part of a text found than a field's end: it is kept as a third
// byte of that kind.
constexpr char kFoldedFieldEnd = '\xFE';
constexpr char kFoldedRowEnd = '\xFF';
constexpr char kFoldedStrayByte = '\xFD';
constexpr size_t kFoldedChunkBytes = size_t(1) << 20;
// A long list is read by a few threads; a short one is not worth a second.
constexpr size_t kFoldedParts = 3;
constexpr size_t kFoldedRowsPerPart = 16384;

// The reading thread waits for a writer as a program connection would.
constexpr auto kFoldedBusyWait = std::chrono::seconds(5);

struct FoldedSearchReadState {
  std::atomic<bool>* stop;
  std::chrono::steady_clock::time_point busySince;
};

int foldedSearchBusy(void* state, int attempts) {
  auto* read = static_cast<FoldedSearchReadState*>(state);
  if (read->stop->load(std::memory_order_relaxed)) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) read->busySince = now;
  if (now - read->busySince > kFoldedBusyWait) return 0;
  sqlite3_sleep(5);
  return 1;
}

int foldedSearchInterrupted(void* state) {
  return static_cast<FoldedSearchReadState*>(state)->stop->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

TFoldedSearchText::Chunk::Chunk(size_t capacity, std::uint32_t firstRow) : firstRow_(firstRow) {
  void* memory = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(memory);
  capacity_ = capacity;
}

TFoldedSearchText::Chunk::~Chunk() {
  if (data_) munmap(data_, capacity_);
}

TFoldedSearchText::Chunk::Chunk(Chunk&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      firstRow_(other.firstRow_) {}

void TFoldedSearchText::Chunk::Append(const std::string& bytes) {
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

TFoldedSearchText::TFoldedSearchText(const Source& source, size_t rows,
                                     const std::function<qint64(size_t row)>& keyOf)
    : rows_(rows) {
  // The threads get plain copies: no Qt value is shared with them.
  std::vector<Parameter> bound;
  for (const QVariant& value : source.parameters) {
    Parameter parameter;
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
      case QMetaType::UnknownType:
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Bool:
        parameter.kind = Parameter::Integer;
        parameter.integer = value.toLongLong();
        break;
      case QMetaType::Double:
        parameter.kind = Parameter::Float;
        parameter.number = value.toDouble();
        break;
      default:
        parameter.kind = Parameter::Text;
        parameter.text = value.toString().toStdString();
        break;
    }
    bound.push_back(std::move(parameter));
  }
  // Keys of the program's tables fit 32 bits: rows and keys in one number
  // each take half the room of a pair. Other keys are not searched here.
  std::vector<std::uint64_t> keyedPositions;
  keyedPositions.reserve(rows);
  for (size_t i = 0; i < rows && rows <= UINT32_MAX; ++i) {
    const qint64 key = keyOf(i);
    if (key < 0 || key > qint64(UINT32_MAX)) break;
    keyedPositions.push_back(std::uint64_t(key) << 32 | i);
  }
  waited_ = true;
  if (keyedPositions.size() != rows || rows == 0 || source.columns.isEmpty()) return;
  waited_ = false;
  // Ranges of keys, each of a similar number of rows: every key of a range
  // lies below every key of the next.
  const size_t partCount = std::clamp<size_t>(rows / kFoldedRowsPerPart, 1, kFoldedParts);
  for (size_t part = 1; part < partCount; ++part)
    std::nth_element(keyedPositions.begin() + qsizetype(rows * (part - 1) / partCount),
                     keyedPositions.begin() + qsizetype(rows * part / partCount), keyedPositions.end());
  const std::string sql =
      (QStringLiteral("SELECT ") + source.key + QStringLiteral(", ") + source.columns.join(QStringLiteral(", ")) +
       QStringLiteral(" FROM ") + source.table + QStringLiteral(" WHERE (") + source.condition +
       QStringLiteral(") AND (") + source.key + QStringLiteral(" BETWEEN ? AND ?) ORDER BY ") + source.key)
          .toStdString();
  const std::string file = source.databaseFile.toStdString();
  for (size_t index = 0; index < partCount; ++index) {
    auto part = std::make_unique<Part>();
    part->keyedPositions.assign(keyedPositions.begin() + qsizetype(rows * index / partCount),
                                keyedPositions.begin() + qsizetype(rows * (index + 1) / partCount));
    parts_.push_back(std::move(part));
  }
  std::vector<std::uint64_t>().swap(keyedPositions);
  // One copy for all: an ID list bound as one text may be long.
  const auto shared = std::make_shared<const std::vector<Parameter>>(std::move(bound));
  for (const std::unique_ptr<Part>& each : parts_)
    each->reader = std::thread([this, &part = *each, file, sql, shared] { read(part, file, sql, *shared); });
}

TFoldedSearchText::~TFoldedSearchText() {
  stop_ = true;
  for (const std::unique_ptr<Part>& part : parts_)
    if (part->reader.joinable()) part->reader.join();
}

bool TFoldedSearchText::Wait() {
  if (!waited_) {
    complete_ = true;
    for (const std::unique_ptr<Part>& part : parts_) {
      if (part->reader.joinable()) part->reader.join();
      complete_ = complete_ && part->complete;
    }
    waited_ = true;
    if (!complete_) parts_.clear();
  }
  return complete_;
}

void TFoldedSearchText::read(Part& part, const std::string& databaseFile, const std::string& sql,
                             const std::vector<Parameter>& parameters) {
  std::optional<TSQLiteReadConnection> connection;
  sqlite3_stmt* statement = nullptr;
  FoldedSearchReadState state{&stop_, {}};
  std::vector<std::uint64_t> keyedPositions = std::move(part.keyedPositions);
  try {
    std::sort(keyedPositions.begin(), keyedPositions.end());
    connection.emplace(QString::fromStdString(databaseFile));
    sqlite3* const db = connection->Handle();
    // Instead of the connection's own wait: this one also ends when reading is stopped.
    sqlite3_busy_handler(db, foldedSearchBusy, &state);
    sqlite3_progress_handler(db, 1000, foldedSearchInterrupted, &state);
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
      throw std::exception();
    int at = 0;
    for (const Parameter& p : parameters) {
      ++at;
      switch (p.kind) {
        case Parameter::Null:
          sqlite3_bind_null(statement, at);
          break;
        case Parameter::Integer:
          sqlite3_bind_int64(statement, at, p.integer);
          break;
        case Parameter::Float:
          sqlite3_bind_double(statement, at, p.number);
          break;
        case Parameter::Text:
          sqlite3_bind_text(statement, at, p.text.data(), int(p.text.size()), SQLITE_STATIC);
          break;
      }
    }
    sqlite3_bind_int64(statement, at + 1, qint64(keyedPositions.front() >> 32));
    sqlite3_bind_int64(statement, at + 2, qint64(keyedPositions.back() >> 32));
    // Each key read finds its row of the list.
    std::vector<bool> seen(keyedPositions.size());
    part.listPositions.reserve(keyedPositions.size());
    const int columns = sqlite3_column_count(statement);
    std::string row;
    std::uint32_t rows = 0;
    int rc = SQLITE_ROW;
    while (!stop_.load(std::memory_order_relaxed) && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const qint64 key = sqlite3_column_int64(statement, 0);
      if (key < 0 || key > qint64(UINT32_MAX)) throw std::exception();
      const auto found = std::lower_bound(keyedPositions.begin(), keyedPositions.end(), std::uint64_t(key) << 32);
      if (found == keyedPositions.end() || (*found >> 32) != std::uint64_t(key)) throw std::exception();
      const size_t index = size_t(found - keyedPositions.begin());
      if (seen[index]) throw std::exception();
      seen[index] = true;
      part.listPositions.push_back(std::uint32_t(*found));
      row.clear();
      for (int column = 1; column < columns; ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const size_t size = size_t(sqlite3_column_bytes(statement, column));
        const size_t start = row.size();
        if (text) AppendCaseFolded(row, text, size);
        // Folding makes neither byte: only a stored one is there to replace.
        if (text && (std::memchr(text, kFoldedFieldEnd, size) || std::memchr(text, kFoldedRowEnd, size)))
          std::replace_if(
              row.begin() + qsizetype(start), row.end(),
              [](char c) { return c == kFoldedFieldEnd || c == kFoldedRowEnd; }, kFoldedStrayByte);
        row += kFoldedFieldEnd;
      }
      row.back() = kFoldedRowEnd;
      if (part.chunks.empty() || !part.chunks.back().Fits(row.size()))
        part.chunks.emplace_back(std::max(kFoldedChunkBytes, row.size()), rows);
      part.chunks.back().Append(row);
      ++rows;
    }
    part.complete = rc == SQLITE_DONE && rows == keyedPositions.size() && !stop_.load();
  } catch (...) {
    // Not read: searches go through SQLite.
    part.complete = false;
  }
  if (!part.complete) {
    std::vector<Chunk>().swap(part.chunks);
    std::vector<std::uint32_t>().swap(part.listPositions);
  }
  sqlite3_finalize(statement);
}

std::optional<std::vector<bool>> TFoldedSearchText::Find(const QString& text) {
  if (text.isEmpty() || !QStringView(text).isValidUtf16() || !Wait()) return std::nullopt;
  const QByteArray utf8 = text.toUtf8();
  std::string needle;
  AppendCaseFolded(needle, utf8.constData(), size_t(utf8.size()));
  std::vector<bool> found(rows_);
  for (const std::unique_ptr<Part>& part : parts_) {
    for (const Chunk& chunk : part->chunks) {
      const char* const end = chunk.End();
      const char* from = chunk.Begin();
      std::uint32_t row = chunk.FirstRow();
      while (from < end) {
        const auto* hit = static_cast<const char*>(memmem(from, size_t(end - from), needle.data(), needle.size()));
        if (!hit) break;
        row += std::uint32_t(std::count(from, hit, kFoldedRowEnd));
        found[part->listPositions[row]] = true;
        // On to the next row: one find per row is enough.
        from = static_cast<const char*>(std::memchr(hit, kFoldedRowEnd, size_t(end - hit))) + 1;
        ++row;
      }
    }
  }
  return found;
}
