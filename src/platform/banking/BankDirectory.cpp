/*
 * Reads the installed bank list into records and looks them up by bank code or BIC prefix. The
 * source file is read on every construction; its stamp decides whether the cache can replace
 * parsing, and after a parse the cache is written anew. Both ways fill records_, which keeps the
 * order of the file, and byBankCode_, which maps a bank code to an index in records_. Installed()
 * shares one such directory across the program.
 */
#include "platform/banking/BankDirectory.h"

#include "platform/AtomicFile.h"
#include "platform/EventLog.h"
#include "platform/ProgramInfo.h"
#include "platform/XdgFolders.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace platform::banking {

namespace {

// One service block as read; damaged is set once any of its values holds a control character, and
// addEntry then skips the block.
struct Service {
  QString address;
  QString version;
  QString mode;
  bool damaged = false;
};

// Collects one bank's lines until the next bankId; an empty bankCode marks an entry to be dropped.
struct Entry {
  QString bankCode;
  QString bic;
  QString name;
  QList<Service> services;
};

// Percent escapes are resolved before the UTF-8 decoding, so a character escaped as several bytes
// comes out whole.
QString decoded(const QByteArray& value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value)); }

bool isDirectoryControlCharacter(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); }

bool hasDirectoryControlCharacter(const QString& value) {
  return std::any_of(value.cbegin(), value.cend(), isDirectoryControlCharacter);
}

// A name from a damaged package: each run of control characters (a carriage
// return, a line break) becomes one blank, so no two words are glued.
QString cleanedDirectoryName(const QString& value) {
  QString cleaned;
  bool pendingBlank = false;
  for (const QChar c : value) {
    if (isDirectoryControlCharacter(c)) {
      pendingBlank = true;
      continue;
    }
    // The blank is added only when another character follows, so runs at the start or end leave
    // nothing behind.
    if (pendingBlank && !cleaned.isEmpty()) cleaned += QLatin1Char(' ');
    pendingBlank = false;
    cleaned += c;
  }
  return cleaned.trimmed();
}

// Splits `key="value"`; false for any other line.
bool splitAssignment(const QByteArray& line, QByteArray& key, QByteArray& value) {
  const qsizetype equals = line.indexOf('=');
  if (equals <= 0) return false;
  const QByteArray quoted = line.mid(equals + 1);
  // The size check keeps out a lone quote, which would both start and end the value.
  if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"')) return false;
  key = line.left(equals).trimmed();
  value = quoted.mid(1, quoted.size() - 2);
  return true;
}

// ---------------------------------------------------------------- the cache file

constexpr quint32 kBankCacheMagic = 0x5a424443;  // "ZBDC"
// Must change whenever the fields or their order in writeCache and readCache change, or an old
// cache with a valid checksum would be read into the wrong fields.
constexpr quint32 kBankCacheFormat = 1;

// A quick 64-bit hash of bytes, eight at a time; it tells changed contents
// apart, it guards against no one.
quint64 bankBytesHash(const char* data, qsizetype size) {
  // The size goes into the start value, so contents that differ only in zero bytes at the end
  // start from different values.
  quint64 hash = 0x9e3779b97f4a7c15ULL ^ quint64(size);
  const auto mix = [&hash](quint64 word) {
    hash ^= word;
    hash = (hash << 31 | hash >> 33) * 0xff51afd7ed558ccdULL;
  };
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word;
    std::memcpy(&word, data + i, 8);
    mix(word);
  }
  quint64 tail = 0;
  // Takes the 0 to 7 bytes left over: of 20 bytes, two words go through the loop and 4 bytes land
  // here, the rest of the word staying zero.
  std::memcpy(&tail, data + i, size_t(size - i));
  mix(tail);
  return hash ^ (hash >> 29);
}

// What identifies the data file the records came from: its place, size,
// modification time and content.
QByteArray bankDataStamp(const QString& path, const QByteArray& data) {
  struct stat st {};
  // An empty stamp tells the constructor to neither read nor write the cache.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  QByteArray stamp;
  QDataStream out(&stamp, QIODevice::WriteOnly);
  out << QFileInfo(path).absoluteFilePath() << qint64(data.size()) << qint64(st.st_mtim.tv_sec)
      << qint64(st.st_mtim.tv_nsec) << bankBytesHash(data.constData(), data.size());
  return stamp;
}

}  // namespace

BankDirectory::BankDirectory(const QString& path) {
  if (const std::optional<QByteArray> data = readFile(path)) parse(*data);
}

BankDirectory::BankDirectory(const QString& path, const QString& cachePath) {
  const std::optional<QByteArray> data = readFile(path);
  if (!data) return;
  const QByteArray stamp = bankDataStamp(path, *data);
  // A cache that does not fit leaves records_ and the index untouched, so parse() starts from an
  // empty directory.
  if (!stamp.isEmpty() && readCache(cachePath, stamp)) return;
  parse(*data);
  if (!stamp.isEmpty()) writeCache(cachePath, stamp);
}

std::optional<QByteArray> BankDirectory::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    EventLog& log = EventLog::current();
    // Without a registered event source the missing file goes unreported; the directory is empty
    // either way.
    if (!log.registerSource(applicationTitle())) return std::nullopt;
    log.report(
        EVENTLOG_WARNING_TYPE, 0,
        QStringLiteral("Das Bankverzeichnis %1 fehlt oder ist nicht lesbar (%2). Es gehört zum Paket %3; "
                       "ohne es bleiben Bankname, BIC und Serveradressen leer.")
            .arg(path, file.errorString(), QLatin1String(kPackage)));
    return std::nullopt;
  }
  QByteArray data = file.readAll();
  // A read that broke off counts as no file, so half a list is neither parsed nor cached.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return data;
}

bool BankDirectory::readCache(const QString& cachePath, const QByteArray& sourceStamp) {
  QFile file(cachePath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // Magic and format take 4 bytes each and the checksum 8, so the body starts at byte 16.
  // writeCache must write the same layout.
  constexpr qsizetype kHeader = 2 * sizeof(quint32) + sizeof(quint64);
  if (bytes.size() < kHeader) return false;
  QDataStream in(bytes);
  quint32 magic = 0, format = 0;
  quint64 checksum = 0;
  in >> magic >> format >> checksum;
  // The checksum is compared before the body is decoded, so a cut or altered body is turned down
  // here.
  if (magic != kBankCacheMagic || format != kBankCacheFormat ||
      checksum != bankBytesHash(bytes.constData() + kHeader, bytes.size() - kHeader))
    return false;
  QByteArray stamp;
  quint32 count = 0;
  in >> stamp >> count;
  if (in.status() != QDataStream::Ok || stamp != sourceStamp) return false;
  std::vector<BankRecord> records;
  // The count comes from the file, so at most 1048576 records are reserved ahead; more would still
  // be read, with the vector growing as needed.
  records.reserve(std::min<quint32>(count, 1u << 20));
  for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    BankRecord record;
    in >> record.bankCode >> record.bic >> record.name >> record.hbciAddress >> record.hbciVersion >>
        record.pinTanAddress >> record.pinTanVersion;
    records.push_back(std::move(record));
  }
  // Bytes left after the last record mean that count and contents disagree, and the cache is
  // rejected.
  if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
  // Replaced only after every check has passed, so a false result never leaves half the records
  // behind.
  records_ = std::move(records);
  index();
  return true;
}

void BankDirectory::writeCache(const QString& cachePath, const QByteArray& sourceStamp) const {
  // The body is built first because its checksum belongs in the header before it.
  QByteArray body;
  {
    QDataStream out(&body, QIODevice::WriteOnly);
    out << sourceStamp << quint32(records_.size());
    for (const BankRecord& record : records_)
      out << record.bankCode << record.bic << record.name << record.hbciAddress << record.hbciVersion
          << record.pinTanAddress << record.pinTanVersion;
  }
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kBankCacheMagic << kBankCacheFormat << bankBytesHash(body.constData(), body.size());
  }
  bytes += body;
  // Only a faster next start depends on it: a failure leaves the parse to the next one.
  QDir().mkpath(QFileInfo(cachePath).absolutePath());
  AtomicFile::Options options;
  // A newly created cache can be read and written by its owner only.
  options.newFileMode = 0600;
  writeFileAtomically(cachePath, bytes, options);
}

void BankDirectory::index() {
  byBankCode_.clear();
  byBankCode_.reserve(qsizetype(records_.size()));
  // Stores indexes and not pointers, which would dangle when records_ grows during parse().
  for (std::size_t i = 0; i < records_.size(); ++i) byBankCode_.insert(records_[i].bankCode, i);
}

QString BankDirectory::InstalledCachePath() {
  return xdg::configHome() + QStringLiteral("/Vanto Software/bankdirectory.cache");
}

std::shared_ptr<const BankDirectory> BankDirectory::Installed() {
  // Built on the first call and kept until the program ends; a data file changed meanwhile is not
  // seen by this process.
  static const std::shared_ptr<const BankDirectory> installed =
      std::make_shared<const BankDirectory>(QString::fromLatin1(kInstalledPath), InstalledCachePath());
  return installed;
}

void BankDirectory::parse(const QByteArray& data) {
  // Which records already took their PIN/TAN and their other service.
  std::vector<std::pair<bool, bool>> servicesTaken;

  // Merges an entry into the records. A bank code seen before keeps its first BIC and name, and
  // the new entry can only supply a kind of service the record still lacks.
  auto addEntry = [&](const Entry& entry) {
    // Drops the blank entry from before the first bankId as well as entries whose code was
    // cleared.
    if (entry.bankCode.isEmpty()) return;
    auto found = byBankCode_.constFind(entry.bankCode);
    std::size_t index = 0;
    if (found == byBankCode_.cend()) {
      index = records_.size();
      records_.push_back(BankRecord{entry.bankCode, entry.bic, entry.name, {}, {}, {}, {}});
      servicesTaken.emplace_back(false, false);
      byBankCode_.insert(entry.bankCode, index);
    } else {
      index = *found;
    }
    BankRecord& record = records_[index];
    auto& [pinTanTaken, hbciTaken] = servicesTaken[index];
    for (const Service& service : entry.services) {
      if (service.damaged) continue;
      if (service.mode == QLatin1String("PINTAN")) {
        if (pinTanTaken) continue;
        record.pinTanAddress = service.address;
        record.pinTanVersion = service.version;
        pinTanTaken = true;
      } else if (!hbciTaken) {
        record.hbciAddress = service.address;
        record.hbciVersion = service.version;
        hbciTaken = true;
      }
    }
  };

  Entry entry;
  // Counts open braces: at 0 lines describe the bank, at 2 a single service. Assignments at other
  // depths are ignored.
  int depth = 0;
  for (const QByteArray& rawLine : data.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.endsWith('{')) {
      ++depth;
      if (depth == 2) entry.services.append(Service{});
      continue;
    }
    if (line == "}") {
      // Stops at 0, so a surplus closing brace cannot keep the following banks from being read.
      depth = std::max(0, depth - 1);
      continue;
    }
    QByteArray key, value;
    if (!splitAssignment(line, key, value)) continue;
    const QString text = decoded(value);
    // Codes, addresses and versions never hold a control character: an entry
    // whose bank code or BIC has one is left out, as is a service whose
    // address, version or mode has one.
    const bool damaged = hasDirectoryControlCharacter(text);
    if (depth == 0) {
      if (key == "bankId") {
        // A bankId line ends the entry before it, which is stored before the new one begins.
        addEntry(entry);
        entry = Entry{damaged ? QString() : text, {}, {}, {}};
      } else if (key == "bic") {
        // Clearing the code is what makes addEntry drop the entry.
        if (damaged) entry.bankCode.clear();
        entry.bic = text;
      } else if (key == "bankName") {
        entry.name = cleanedDirectoryName(text);
      }
    } else if (depth == 2 && !entry.services.isEmpty()) {
      Service& service = entry.services.last();
      service.damaged = service.damaged || damaged;
      if (key == "address") {
        service.address = text;
      } else if (key == "pversion") {
        service.version = text;
      } else if (key == "mode") {
        service.mode = text;
      }
    }
  }
  // No bankId follows the last entry, so it is stored here.
  addEntry(entry);
}

// Gives null for an unknown code. The pointer leads into records_ and must not outlive the
// directory.
const BankRecord* BankDirectory::ForBankCode(const QString& bankCode) const {
  const auto found = byBankCode_.constFind(bankCode);
  return found == byBankCode_.cend() ? nullptr : &records_[*found];
}

// Searches in file order, so the first of several matching banks wins; an empty prefix matches the
// very first record.
const BankRecord* BankDirectory::FirstWithBicPrefix(const QString& prefix) const {
  for (const BankRecord& record : records_) {
    if (record.bic.startsWith(prefix)) return &record;
  }
  return nullptr;
}

}  // namespace platform::banking
