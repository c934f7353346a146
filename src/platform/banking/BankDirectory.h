#pragma once
// The German bank directory of the libaqbanking-data package
// (bankinfo/de/banks.data): blocks of key="value" lines with percent-encoded
// UTF-8 values, one block per entry; branches repeat a bank code, and only the
// code's first entry carries the BIC. The file is read once into one record
// per bank code, in the order of the code's first entry:
// - code, BIC and name from the first entry;
// - the PIN/TAN address and version from the first mode="PINTAN" service of
//   any of the code's entries, the HBCI address and version from the first
//   service of another mode.
// The data knows nothing else; no value is made up.
//
// Parsing the whole file takes a noticeable part of a start, so its records
// are kept in a cache file beside the settings: taken as long as the data
// file is the one it was made from (the same place, size, modification time
// and content hash), rebuilt otherwise. A damaged or foreign cache file is
// ignored and replaced.

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform::banking {

struct BankRecord {
  QString bankCode;
  QString bic;
  QString name;
  QString hbciAddress;
  QString hbciVersion;
  QString pinTanAddress;
  QString pinTanVersion;
};

class BankDirectory {
 public:
  static constexpr const char* kPackage = "libaqbanking-data";
  static constexpr const char* kInstalledPath = "/usr/share/aqbanking/bankinfo/de/banks.data";

  // Reads the file; a missing or unreadable one gives an empty directory and
  // one warning in the event log that names the package.
  explicit BankDirectory(const QString& path);
  // The same records, through the cache file `cachePath` (written atomically
  // when it was missing or out of date; a failure to write it is no error).
  BankDirectory(const QString& path, const QString& cachePath);

  // The installed file, read at the first call through the cache file.
  static std::shared_ptr<const BankDirectory> Installed();
  static QString InstalledCachePath();

  const BankRecord* ForBankCode(const QString& bankCode) const;
  // The first record, in file order, whose BIC starts with `prefix`.
  const BankRecord* FirstWithBicPrefix(const QString& prefix) const;
  std::size_t size() const { return records_.size(); }

 private:
  static std::optional<QByteArray> readFile(const QString& path);
  void parse(const QByteArray& data);
  bool readCache(const QString& cachePath, const QByteArray& sourceStamp);
  void writeCache(const QString& cachePath, const QByteArray& sourceStamp) const;
  void index();

  std::vector<BankRecord> records_;
  QHash<QString, std::size_t> byBankCode_;
};

}  // namespace platform::banking
