/*
 * Answers one request for names or rows of a table file and then ends. RunTableReaderChild opens
 * the source named by its arguments, answerTableReaderRequest encodes what it reads, and
 * writeTableReaderMessage sends each message as a frame. Errors of the source travel as a Refusal
 * message, other failures show only in the exit code.
 */
#include "platform/tables/TableReaderChild.h"

#include "platform/CLibraryLocale.h"
#include "platform/tables/AccessTableSource.h"
#include "platform/tables/TableReaderMessages.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/XlsTableSource.h"

#include <QFile>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace platform {
namespace {

constexpr int kTableReaderMessageFd = 3;

bool writeTableReaderMessage(const QByteArray& message) {
  // The length goes ahead as four bytes in the machine's own order, so both ends must share it. A
  // message of 10 bytes makes a frame of 14.
  const quint32 length = quint32(message.size());
  QByteArray frame(reinterpret_cast<const char*>(&length), sizeof length);
  frame += message;
  const char* data = frame.constData();
  qsizetype left = frame.size();
  while (left > 0) {
    // One write() may take only part of the frame, so the rest is sent in further turns; a
    // signal's interruption is simply retried.
    const ssize_t n = ::write(kTableReaderMessageFd, data, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= n;
  }
  return true;
}

std::unique_ptr<TableSource> openTableReaderSource(const char* kind, const QString& path) {
  if (std::strcmp(kind, kTableReaderXls) == 0) return std::make_unique<XlsTableSource>(path);
  if (std::strcmp(kind, kTableReaderAccess) == 0) return std::make_unique<AccessTableSource>(path);
  return nullptr;
}

// The answer, ended by End (a refusal is thrown before it).
bool answerTableReaderRequest(TableSource& source, const char* operation, const QString& table) {
  if (std::strcmp(operation, kTableReaderTables) == 0) {
    if (!writeTableReaderMessage(TableReaderMessage::encodeNames(source.tableNames(), source.hiddenTableNames())))
      return false;
  } else if (std::strcmp(operation, kTableReaderColumns) == 0) {
    if (!writeTableReaderMessage(TableReaderMessage::encodeNames(source.columnNames(table)))) return false;
  } else if (std::strcmp(operation, kTableReaderRows) == 0) {
    const std::unique_ptr<TableReader> reader = source.openTable(table);
    // A source that does not know its width announces the widest allowed.
    const int columns = reader->columnCount().value_or(kTableReaderMostColumns);
    if (!writeTableReaderMessage(TableReaderMessage::encodeRowCount(reader->rowCount(), columns))) return false;
    TableRow row;
    while (reader->next(row)) {
      // Rows leave as they are read, so a refusal can still follow rows already sent.
      if (!writeTableReaderMessage(TableReaderMessage::encodeRow(row))) return false;
    }
  } else {
    // An unknown operation sends nothing, not even End, and ends in exit code 3.
    return false;
  }
  return writeTableReaderMessage(TableReaderMessage::encodeEnd());
}

}  // namespace

int RunTableReaderChild(int argc, char** argv) {
  // The libraries read numbers and names by the C library's locale, as they
  // would inside the program.
  std::setlocale(LC_ALL, "");
  SetCLibraryLocale();
  // Code 2 stands for missing arguments or an unknown kind, 3 for an answer not given in full.
  if (argc < 4) return 2;
  const char* kind = argv[1];
  const char* operation = argv[2];
  const QString path = QFile::decodeName(argv[3]);
  const QString table = argc > 4 ? QFile::decodeName(argv[4]) : QString();
  try {
    const std::unique_ptr<TableSource> source = openTableReaderSource(kind, path);
    if (!source) return 2;
    return answerTableReaderRequest(*source, operation, table) ? 0 : 3;
  } catch (const TableSourceError& e) {
    // A refusal is a whole answer, hence 0 once it is written.
    return writeTableReaderMessage(TableReaderMessage::encodeRefusal(e.reason())) ? 0 : 3;
  }
}

}  // namespace platform
