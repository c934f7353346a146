/*
 * Builds a zip archive in memory with libzip and puts it on disk only once it could be opened
 * again. TZip::Files checks its input, then drives one MemoryArchive in a fixed order: add for
 * each file, close once, bytes last. The source files are read and compressed during close, so a
 * file that becomes unreadable after add is reported there. The finished bytes are reopened to
 * count the entries before the target file is touched.
 */
#include "core/paymentfiles/Zip.h"

#include "platform/AtomicFile.h"
#include "platform/WinError.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

zip_uint16_t encryptionMethod(TZip::TEncryptStrength strength) {
  switch (strength) {
    case TZipOptions::esAES128: return ZIP_EM_AES_128;
    case TZipOptions::esAES192: return ZIP_EM_AES_192;
    case TZipOptions::esAES256: return ZIP_EM_AES_256;
    case TZipOptions::esPKStandard: break;
  }
  // Reached by esPKStandard and by any value outside the enumeration.
  return ZIP_EM_TRAD_PKWARE;
}

QString libzipError(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

// The archive in memory: written whole by zip_close, read back afterwards.
class MemoryArchive {
 public:
  MemoryArchive() {
    zip_error_init(&error_);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (!buffer_) return;
    zip_source_keep(buffer_);  // stays ours when the archive closes
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error_);
  }
  // After close archive_ is null, so only an archive that was never closed is discarded here, and
  // its entries are dropped unwritten.
  ~MemoryArchive() {
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
    zip_error_fini(&error_);
  }
  MemoryArchive(const MemoryArchive&) = delete;
  MemoryArchive& operator=(const MemoryArchive&) = delete;

  zip_t* archive() const { return archive_; }
  QString openError() { return libzipError(&error_); }

  // Adds `path` under its name without folders; "" or why not.
  QString add(const QString& path, zip_uint16_t method, const QByteArray& password) {
    const QFileInfo info(path);
    if (!info.isFile()) return u"The file \"%1\" does not exist."_s.arg(path);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
    if (!source) {
      const QString text = libzipError(&error);
      zip_error_fini(&error);
      return u"The file \"%1\" cannot be read: %2"_s.arg(path, text);
    }
    zip_error_fini(&error);
    // On success the archive takes over the source; on failure it must be freed here. Without an
    // overwrite flag a second file of the same name is refused, so a/x.pdf and b/x.pdf cannot go
    // into one archive.
    const zip_int64_t index = zip_file_add(archive_, info.fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return u"The file \"%1\" cannot be added: %2"_s.arg(path, QString::fromLocal8Bit(zip_strerror(archive_)));
    }
    // A failure here leaves the entry in the archive, so the caller has to give up the whole
    // archive, as Files does.
    if (zip_set_file_compression(archive_, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0 ||
        (!password.isEmpty() &&
         zip_file_set_encryption(archive_, zip_uint64_t(index), method, password.constData()) != 0)) {
      return u"The file \"%1\" cannot be added: %2"_s.arg(path, QString::fromLocal8Bit(zip_strerror(archive_)));
    }
    return {};
  }

  // Compresses and encrypts; "" or why not. The archive is closed either way.
  QString close() {
    // Cleared first so that the destructor cannot discard it again. zip_close frees the archive
    // when it succeeds and leaves it to the caller when it fails; the error text must then be
    // fetched before the discard.
    zip_t* archive = std::exchange(archive_, nullptr);
    if (zip_close(archive) == 0) return {};
    const QString text = QString::fromLocal8Bit(zip_strerror(archive));
    zip_discard(archive);
    return text;
  }

  // Needs a successful close before it. A failed or short read gives an empty array, which Files
  // catches because the entry count cannot match a list of at least one file.
  QByteArray bytes() {
    QByteArray result;
    zip_stat_t stat;
    if (zip_source_stat(buffer_, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return result;
    if (zip_source_open(buffer_) != 0) return result;
    result.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_source_read(buffer_, result.data(), stat.size);
    zip_source_close(buffer_);
    if (read != zip_int64_t(stat.size)) result.clear();
    return result;
  }

 private:
  zip_error_t error_;
  zip_source_t* buffer_ = nullptr;
  zip_t* archive_ = nullptr;
};

// The entries of the archive in `bytes`; -1 when it cannot be read.
qint64 entryCount(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  // The buffer is only borrowed, so `bytes` must outlive the archive. Opening takes over the
  // source when it succeeds, hence the separate free only when it failed.
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  qint64 count = -1;
  if (archive) {
    count = zip_get_num_entries(archive, 0);
    zip_discard(archive);
  } else if (source) {
    zip_source_free(source);
  }
  zip_error_fini(&error);
  return count;
}

}  // namespace

bool TZip::Files(const QStringList& pFilesList, const QString& pZipFileName, const QString& pPassword,
                 TEncryptStrength pEncrypionMethod, QString* pError) {
  const auto fail = [&](const QString& why) {
    if (pError) *pError = why;
    return false;
  };
  if (pFilesList.isEmpty()) return fail(u"There is no file to pack."_s);
  // A "?" in place of a character the code page lacks would lock the
  // receiver out with a password nobody typed.
  if (!platform::Windows1252::canEncode(pPassword)) {
    return fail(u"The zip password holds a character that a zip password cannot carry."_s);
  }
  const QByteArray password = platform::Windows1252::encode(pPassword);
  const zip_uint16_t method = encryptionMethod(pEncrypionMethod);
  // Skipped for an empty password, so that an unavailable method does not stop packing without
  // encryption.
  if (!password.isEmpty() && !zip_encryption_method_supported(method, 1)) {
    return fail(u"This encryption method is not available."_s);
  }

  MemoryArchive archive;
  if (!archive.archive()) return fail(u"The zip file cannot be created: %1"_s.arg(archive.openError()));
  for (const QString& file : pFilesList) {
    if (const QString why = archive.add(file, method, password); !why.isEmpty()) return fail(why);
  }
  if (const QString why = archive.close(); !why.isEmpty()) {
    return fail(u"The zip file cannot be created: %1"_s.arg(why));
  }
  const QByteArray bytes = archive.bytes();
  // An unreadable archive counts as -1 and so fails here too.
  if (entryCount(bytes) != pFilesList.size()) {
    return fail(u"The zip file does not hold the %1 files it was given."_s.arg(pFilesList.size()));
  }
  if (const int code = platform::writeFileAtomically(pZipFileName, bytes); code != 0) {
    return fail(u"The zip file \"%1\" cannot be written: %2"_s.arg(pZipFileName, platform::GetSystemErrorText(code)));
  }
  if (pError) pError->clear();
  return true;
}
