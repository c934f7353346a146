/*
 * Reads the user tables of an Access database through libmdb, which delivers every column as text
 * in a bound buffer. A reader fetches a row into its buffers and then converts each text by the
 * column's type. The source and its readers share one database handle, which closes when the last
 * of them is gone, so a reader may outlive the source that opened it. Files, tables and values
 * that cannot be read raise TableSourceError with the file's path.
 */
#include "platform/tables/AccessTableSource.h"

#include "platform/CLibraryLocale.h"
#include "platform/tables/TableSourceError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mdbtools.h>

#include <vector>

namespace platform {

class AccessDatabase {
 public:
  // A text of `longestText` bytes fits the column buffers with room to tell
  // it from a longer text that libmdb cut to the buffer's size.
  AccessDatabase(const QString& path, qsizetype longestText) : path_(path), bindSize_(size_t(longestText) + 2) {
    // Opening the file with Qt first gives the system's reason, such as a missing permission,
    // which the null handle from mdb_open does not carry.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) fail(QStringLiteral("the file cannot be opened (%1)").arg(probe.errorString()));
    probe.close();
    handle_ = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle_) fail(QStringLiteral("the file is no Access database"));
    // value() parses dates as Qt::ISODate and compares Booleans with "1", so these three formats
    // must change together with it.
    mdb_set_date_fmt(handle_, "%Y-%m-%dT%H:%M:%S");
    mdb_set_shortdate_fmt(handle_, "%Y-%m-%dT%H:%M:%S");
    mdb_set_boolean_fmt_numbers(handle_);
    if (!mdb_read_catalog(handle_, MDB_TABLE) || handle_->num_catalog == 0) {
      fail(QFileInfo(path).suffix().compare(QLatin1String("accdb"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("the database cannot be read: it is encrypted, which cannot be read here, or damaged")
               : QStringLiteral("the database cannot be read: it is damaged"));
    }
    // Only after the catalogue: libmdb reads it into buffers of its own default size.
    mdb_set_bind_size(handle_, bindSize_);
  }
  ~AccessDatabase() {
    if (handle_) mdb_close(handle_);
  }
  AccessDatabase(const AccessDatabase&) = delete;
  AccessDatabase& operator=(const AccessDatabase&) = delete;

  [[noreturn]] void fail(const QString& reason) const { throw TableSourceError(path_, reason); }

  QStringList tableNames() const {
    QStringList names;
    for (MdbCatalogEntry* entry : userTables()) names.append(QString::fromUtf8(entry->object_name));
    return names;
  }

  // The name must match exactly, including case. The entry belongs to the handle's catalogue and
  // is valid while the database stays open.
  MdbCatalogEntry* table(const QString& name) const {
    for (MdbCatalogEntry* entry : userTables()) {
      if (QString::fromUtf8(entry->object_name) == name) return entry;
    }
    fail(QStringLiteral("the database has no table \"%1\"").arg(name));
  }

  MdbHandle* handle() const { return handle_; }
  size_t bindSize() const { return bindSize_; }

 private:
  std::vector<MdbCatalogEntry*> userTables() const {
    std::vector<MdbCatalogEntry*> tables;
    for (guint i = 0; i < handle_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(handle_->catalog, i));
      // Leaving system tables out here hides them from the list of names and also keeps table()
      // from opening them.
      if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) tables.push_back(entry);
    }
    return tables;
  }

  QString path_;
  size_t bindSize_;
  MdbHandle* handle_ = nullptr;
};

namespace {

// libmdb's "1234.5000" as ten-thousandths, exactly.
std::optional<std::int64_t> parseMoney(const QString& text) {
  static const QRegularExpression money(QStringLiteral("^(-?)(\\d{1,15})(?:\\.(\\d{1,4}))?$"));
  const auto match = money.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Padding on the right turns the fraction into ten-thousandths: "1234.5" gives "5000", so
  // 12340000 + 5000 = 12345000. Without a fraction it becomes "0000".
  const QString fraction = match.captured(3).leftJustified(4, QLatin1Char('0'));
  const std::int64_t magnitude = match.captured(2).toLongLong() * 10000 + fraction.toLongLong();
  // The sign is captured apart from the digits because a whole part of 0 would lose it: "-0.05"
  // gives 500 and then -500.
  return match.captured(1).isEmpty() ? magnitude : -magnitude;
}

class AccessTableReader : public TableReader {
 public:
  AccessTableReader(std::shared_ptr<AccessDatabase> database, MdbCatalogEntry* entry) : database_(std::move(database)) {
    table_ = mdb_read_table(entry);
    if (!table_) database_->fail(QStringLiteral("the table \"%1\" cannot be read").arg(QString::fromUtf8(entry->object_name)));
    mdb_read_columns(table_);
    mdb_rewind_table(table_);
    // libmdb keeps the addresses bound below and writes to them on each fetch, so both vectors get
    // their full size first and must not be resized afterwards.
    buffers_.resize(table_->num_cols);
    lengths_.assign(table_->num_cols, 0);
    for (unsigned int i = 0; i < table_->num_cols; ++i) {
      buffers_[i].assign(database_->bindSize() + 1, '\0');
      // libmdb counts bound columns from 1, while the vectors count from 0.
      mdb_bind_column(table_, int(i + 1), buffers_[i].data(), &lengths_[i]);
    }
  }
  // This body runs before database_ is released, so the table definition is freed while its handle
  // is still open.
  ~AccessTableReader() override { mdb_free_tabledef(table_); }
  AccessTableReader(const AccessTableReader&) = delete;
  AccessTableReader& operator=(const AccessTableReader&) = delete;

  QStringList columnNames() const {
    QStringList names;
    for (unsigned int i = 0; i < table_->num_cols; ++i) names.append(QString::fromUtf8(column(i)->name));
    return names;
  }

  // The count comes from the table definition; no rows are read for it.
  std::optional<qint64> rowCount() const override { return table_->num_rows; }
  std::optional<int> columnCount() const override { return int(table_->num_cols); }

  bool next(TableRow& row) override {
    {
      // libmdb prints floating-point values with the C library's locale.
      const ThreadCNumericLocale pointNumbers;
      // The fetch overwrites the buffers of the row before, so value() has to copy what it
      // returns. At the end of the table the caller's row is left as it was.
      if (!mdb_fetch_row(table_)) return false;
    }
    row.clear();
    row.reserve(table_->num_cols);
    for (unsigned int i = 0; i < table_->num_cols; ++i) row.push_back(value(i));
    return true;
  }

 private:
  MdbColumn* column(unsigned int i) const { return static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i)); }

  [[noreturn]] void failValue(const MdbColumn* col, const QString& reason) const {
    database_->fail(QStringLiteral("table \"%1\", column \"%2\": %3")
                        .arg(QString::fromUtf8(table_->name), QString::fromUtf8(col->name), reason));
  }

  TableValue value(unsigned int i) const {
    const MdbColumn* col = column(i);
    const int length = lengths_[i];
    const QString text = QString::fromUtf8(buffers_[i].data(), qsizetype(length));
    // Booleans come before the check for an empty value, so a Yes/No column gives true or false
    // for every row; any text other than "1" is false.
    if (col->col_type == MDB_BOOL) return TableValue::boolean(text == QLatin1String("1"));
    // A null and an empty text both arrive with length 0 and become the same empty value.
    if (length == 0) return {};
    bool ok = true;
    switch (col->col_type) {
      case MDB_BYTE:
      case MDB_INT:
      case MDB_LONGINT: {
        const qint64 n = text.toLongLong(&ok);
        if (ok) return TableValue::integer(n);
        break;
      }
      case MDB_MONEY:
        if (const auto raw = parseMoney(text)) return TableValue::currency(*raw);
        ok = false;
        break;
      case MDB_FLOAT:
      case MDB_DOUBLE: {
        const double d = text.toDouble(&ok);
        if (ok) return TableValue::decimal(d);
        break;
      }
      case MDB_NUMERIC: {
        // "42" becomes an integer and "42.50" a decimal. A whole number too large for 64 bits
        // falls through to the double below, whose conversion sets ok anew.
        if (!text.contains(QLatin1Char('.'))) {
          const qint64 n = text.toLongLong(&ok);
          if (ok) return TableValue::integer(n);
        }
        const double d = text.toDouble(&ok);
        if (ok) return TableValue::decimal(d);
        break;
      }
      case MDB_DATETIME: {
        const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
        if (!dateTime.isValid()) {
          ok = false;
          break;
        }
        // A time of midnight is taken to mean that the column holds plain dates:
        // "2024-03-01T00:00:00" gives a date, "2024-03-01T08:30:00" a date with time.
        if (dateTime.time() == QTime(0, 0)) return TableValue::date(dateTime.date());
        return TableValue::dateTime(dateTime.date(), dateTime.time());
      }
      case MDB_TEXT:
      case MDB_MEMO:
        // With a longest text of 10 bytes the bind size is 12: length 10 passes, while 11 may
        // already be the start of a longer text and is refused.
        if (size_t(length) >= database_->bindSize() - 1) {
          failValue(col, QStringLiteral("a text is longer than %1 bytes and cannot be read whole").arg(database_->bindSize() - 2));
        }
        return TableValue::text(text);
      case MDB_REPID:
        return TableValue::text(text);
      default:
        // Binary and OLE objects are no values an import can use.
        return {};
    }
    // Conversions that failed left the switch with ok false; stopping here keeps an unreadable
    // value from passing as an empty one.
    if (!ok) failValue(col, QStringLiteral("the value \"%1\" cannot be read").arg(text));
    return {};
  }

  std::shared_ptr<AccessDatabase> database_;
  MdbTableDef* table_ = nullptr;
  std::vector<std::vector<char>> buffers_;
  std::vector<int> lengths_;
};

}  // namespace

AccessTableSource::AccessTableSource(const QString& path, qsizetype longestText)
    : path_(path), database_(std::make_shared<AccessDatabase>(path, longestText)) {}

AccessTableSource::~AccessTableSource() = default;

QStringList AccessTableSource::tableNames() { return database_->tableNames(); }

QStringList AccessTableSource::columnNames(const QString& table) {
  // The temporary reader allocates a full buffer for every column although no row is fetched.
  return AccessTableReader(database_, database_->table(table)).columnNames();
}

std::unique_ptr<TableReader> AccessTableSource::openTable(const QString& table) {
  return std::make_unique<AccessTableReader>(database_, database_->table(table));
}

}  // namespace platform
