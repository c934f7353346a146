/*
 * Opens a zip archive read-only with libzip and streams the XML of single parts through
 * QXmlStreamReader. The package owns the archive handle; a reader opens its own file handle from
 * it and keeps a reference to the package, so the package must outlive its readers. Failures to
 * open or read are thrown as TableSourceError with the path of the package.
 */
#include "platform/tables/ZipXmlReader.h"

#include "platform/tables/TableSourceError.h"

#include <QFile>

#include <zip.h>

namespace platform {

ZipPackage::ZipPackage(const QString& path) : path_(path) {
  QFile probe(path);
  if (!probe.open(QIODevice::ReadOnly)) {
    throw TableSourceError(path, QStringLiteral("the file cannot be opened (%1)").arg(probe.errorString()));
  }
  // A workbook saved with a password is a compound document holding the encrypted package.
  if (probe.peek(8) == QByteArray::fromHex("d0cf11e0a1b11ae1")) {
    throw TableSourceError(path, QStringLiteral("the workbook is encrypted with a password (or is an .xls workbook)"));
  }
  probe.close();
  int error = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive_) {
    // zip_open hands back only a number, so a zip_error_t is built to get its text, which is
    // copied into `reason` before zip_error_fini releases it.
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, error);
    const QString reason = QString::fromUtf8(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    throw TableSourceError(path, QStringLiteral("the file is no readable workbook (%1)").arg(reason));
  }
}

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

bool ZipPackage::contains(const QString& partName) const {
  return zip_name_locate(archive_, partName.toUtf8().constData(), 0) >= 0;
}

ZipXmlReader::ZipXmlReader(const ZipPackage& package, const QString& partName)
    : package_(package), partName_(partName) {
  file_ = zip_fopen(package.handle(), partName.toUtf8().constData(), 0);
  if (!file_) fail(QString::fromUtf8(zip_strerror(package.handle())));
}

ZipXmlReader::~ZipXmlReader() {
  if (file_) zip_fclose(file_);
}

void ZipXmlReader::fail(const QString& reason) const {
  throw TableSourceError(package_.path(), QStringLiteral("the workbook part %1 cannot be read (%2)").arg(partName_, reason));
}

QXmlStreamReader::TokenType ZipXmlReader::readNext() {
  while (true) {
    const auto token = xml_.readNext();
    if (token != QXmlStreamReader::Invalid) return token;
    // A premature end is how the parser asks for more data; it counts as a failure only once the
    // part is read to its end. Other errors throw at once.
    if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || exhausted_) fail(xml_.errorString());
    char buffer[64 * 1024];
    const zip_int64_t got = zip_fread(file_, buffer, sizeof buffer);
    if (got < 0) fail(QString::fromUtf8(zip_file_strerror(file_)));
    if (got == 0) {
      exhausted_ = true;
    } else {
      xml_.addData(QByteArray(buffer, qsizetype(got)));
    }
  }
}

}  // namespace platform
