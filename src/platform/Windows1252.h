#pragma once
// The "ANSI code page" of the program's files: Windows-1252, independent of
// the locale the program runs in.

#include <QByteArray>
#include <QString>

namespace platform {

class Windows1252 {
 public:
  // Encodes `text`; a character without a Windows-1252 byte becomes "?".
  // `unmappable`, when given, receives how many characters were replaced.
  static QByteArray encode(QStringView text, int* unmappable = nullptr);
  // Decodes every byte; 0x81, 0x8D, 0x8F, 0x90 and 0x9D become the C1 control
  // characters of the same value, as Windows maps them.
  static QString decode(QByteArrayView bytes);
  // The Windows-1252 byte of a character, or -1 when it has none.
  static int byteFor(char32_t codePoint);
  static bool canEncode(QStringView text);
};

}  // namespace platform
