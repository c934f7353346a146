#include "platform/banking/BankDirectory.h"

#include "platform/EventLog.h"
#include "platform/ProgramInfo.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace platform::banking {

namespace {

struct Service {
  QString address;
  QString version;
  QString mode;
  bool damaged = false;
};

struct Entry {
  QString bankCode;
  QString bic;
  QString name;
  QList<Service> services;
};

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
  if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"')) return false;
  key = line.left(equals).trimmed();
  value = quoted.mid(1, quoted.size() - 2);
  return true;
}

}  // namespace

BankDirectory::BankDirectory(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    EventLog& log = EventLog::current();
    if (!log.registerSource(applicationTitle())) return;
    log.report(
        EVENTLOG_WARNING_TYPE, 0,
        QStringLiteral("Das Bankverzeichnis %1 fehlt oder ist nicht lesbar (%2). Es gehört zum Paket %3; "
                       "ohne es bleiben Bankname, BIC und Serveradressen leer.")
            .arg(path, file.errorString(), QLatin1String(kPackage)));
    return;
  }
  parse(file.readAll());
}

std::shared_ptr<const BankDirectory> BankDirectory::Installed() {
  static const std::shared_ptr<const BankDirectory> installed =
      std::make_shared<const BankDirectory>(QString::fromLatin1(kInstalledPath));
  return installed;
}

void BankDirectory::parse(const QByteArray& data) {
  // Which records already took their PIN/TAN and their other service.
  std::vector<std::pair<bool, bool>> servicesTaken;

  auto addEntry = [&](const Entry& entry) {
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
        addEntry(entry);
        entry = Entry{damaged ? QString() : text, {}, {}, {}};
      } else if (key == "bic") {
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
  addEntry(entry);
}

const BankRecord* BankDirectory::ForBankCode(const QString& bankCode) const {
  const auto found = byBankCode_.constFind(bankCode);
  return found == byBankCode_.cend() ? nullptr : &records_[*found];
}

const BankRecord* BankDirectory::FirstWithBicPrefix(const QString& prefix) const {
  for (const BankRecord& record : records_) {
    if (record.bic.startsWith(prefix)) return &record;
  }
  return nullptr;
}

}  // namespace platform::banking
