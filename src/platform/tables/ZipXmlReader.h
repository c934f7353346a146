#pragma once
// The parts of a zip package (an .xlsx workbook), each read as a stream of
// XML tokens without unpacking the part first.

#include <QString>
#include <QXmlStreamReader>

#include <memory>

struct zip;
struct zip_file;

namespace platform {

class ZipPackage {
 public:
  // Throws TableSourceError naming `path` when the file is no readable zip.
  explicit ZipPackage(const QString& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  const QString& path() const { return path_; }
  bool contains(const QString& partName) const;
  zip* handle() const { return archive_; }

 private:
  QString path_;
  zip* archive_ = nullptr;
};

// XML tokens of one part, fed to the parser piece by piece.
class ZipXmlReader {
 public:
  // Throws TableSourceError when the part is missing or cannot be opened.
  ZipXmlReader(const ZipPackage& package, const QString& partName);
  ~ZipXmlReader();
  ZipXmlReader(const ZipXmlReader&) = delete;
  ZipXmlReader& operator=(const ZipXmlReader&) = delete;

  // The next token; EndDocument at the end. A broken part or a read error
  // throws TableSourceError.
  QXmlStreamReader::TokenType readNext();
  QXmlStreamReader& xml() { return xml_; }
  // The attribute's value, or an empty view.
  QStringView attribute(const char* name) const { return xml_.attributes().value(QLatin1String(name)); }

 private:
  [[noreturn]] void fail(const QString& reason) const;

  const ZipPackage& package_;
  QString partName_;
  zip_file* file_ = nullptr;
  QXmlStreamReader xml_;
  bool exhausted_ = false;
};

}  // namespace platform
