#pragma once
// Reads a text file as characters, in pieces. The encoding is decided once,
// when the file is opened: UTF-8 or UTF-16 by a byte order mark, UTF-8 when
// the whole file is valid UTF-8, else Windows-1252. A file holding NUL
// characters, or bytes Windows-1252 leaves undefined, is refused (it is no
// text, and guessing would import garbage).

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace platform {

class TextFileDecoder {
 public:
  enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

  // Decides the encoding by reading the whole file once, unless it is
  // `known` from an earlier decoder of the same file. Throws
  // TableSourceError naming the file.
  explicit TextFileDecoder(const QString& path, std::optional<Encoding> known = std::nullopt);

  Encoding encoding() const { return encoding_; }
  // The next piece of the text; empty at the end of the file.
  QString read();

 private:
  void decideEncoding();
  void checkUtf16();
  [[noreturn]] void fail(const QString& reason) const;

  QString path_;
  QFile file_;
  Encoding encoding_ = Encoding::Utf8;
  qint64 textStart_ = 0;
  std::optional<QStringDecoder> decoder_;
};

}  // namespace platform
