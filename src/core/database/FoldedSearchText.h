#pragma once
// The texts a long list is searched in, kept case-folded as the program's
// LIKE folds them (UnicodeNoCase.h), so that finding a text is one pass over
// memory instead of a LIKE per row and column through SQLite.
//
// The rows' texts are one byte buffer: the folded fields of a row one after
// the other, each ended by a byte that valid UTF-8 never holds, so that a
// text is never found running from one field into the next. Reading them
// costs about as much as one search through SQLite, so it is done once, off
// the user-interface thread while the list is on the screen: a long list in
// a few ranges of keys, each on a thread of its own with its own read-only
// connection to the database file. A search that comes sooner waits for it.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TFoldedSearchText {
 public:
  // Where the list's rows are: `columns` of the rows of `table` in the SQLite
  // file `databaseFile` that meet `condition` bound to `parameters`, each
  // row known by its integer `key` (the table's primary key reads fastest).
  struct Source {
    QString databaseFile;
    QString table;
    QString key;
    QStringList columns;
    QString condition;
    QVariantList parameters;
  };
  // Starts reading; keyOf(i) is the key of the list's row i, of `rows` rows.
  TFoldedSearchText(const Source& source, size_t rows, const std::function<qint64(size_t row)>& keyOf);
  // Stops reading and waits for the thread.
  ~TFoldedSearchText();
  TFoldedSearchText(const TFoldedSearchText&) = delete;
  TFoldedSearchText& operator=(const TFoldedSearchText&) = delete;

  // Waits until read. False when reading failed or the rows read were not
  // exactly the list's rows.
  bool Wait();
  // For each row of the list, in its order, whether one of its columns holds
  // `text` as "column LIKE '%text%'" finds it with the text's wildcards
  // taken literally. Waits until read; nothing when the texts are not at
  // hand or this cannot tell (an empty text, a text that is no valid UTF-16).
  std::optional<std::vector<bool>> Find(const QString& text);

 private:
  struct Parameter {
    enum Kind { Null, Integer, Float, Text } kind = Null;
    qint64 integer = 0;
    double number = 0;
    std::string text;
  };
  // Rows never straddle two chunks, and a chunk never moves once full: no
  // copy of the whole buffer while it grows. Chunks are mapped memory of
  // their own, given back to the system as soon as they are freed.
  class Chunk {
   public:
    Chunk(size_t capacity, std::uint32_t firstRow);
    ~Chunk();
    Chunk(Chunk&& other) noexcept;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    Chunk& operator=(Chunk&&) = delete;
    bool Fits(size_t bytes) const { return size_ + bytes <= capacity_; }
    void Append(const std::string& bytes);
    const char* Begin() const { return data_; }
    const char* End() const { return data_ + size_; }
    std::uint32_t FirstRow() const { return firstRow_; }

   private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    std::uint32_t firstRow_ = 0;
  };
  // The rows of one range of keys, read by a thread of their own.
  struct Part {
    // A row's key in the upper half, its position in the list in the lower;
    // until read.
    std::vector<std::uint64_t> keyedPositions;
    std::vector<Chunk> chunks;
    std::vector<std::uint32_t> listPositions;  // of the rows in reading order
    bool complete = false;                     // read, and exactly the range's rows of the list
    std::thread reader;
  };
  void read(Part& part, const std::string& databaseFile, const std::string& sql,
            const std::vector<Parameter>& parameters);

  std::vector<std::unique_ptr<Part>> parts_;
  size_t rows_ = 0;
  bool complete_ = false;  // every part
  bool waited_ = false;
  std::atomic<bool> stop_{false};
};
