/*
 * Converts between UTF-16 text and Windows-1252 bytes. Both directions use the same 32-entry table
 * for 0x80..0x9F and pass the other byte values through unchanged, so decoded bytes encode back to
 * themselves.
 */
#include "platform/Windows1252.h"


namespace platform {
namespace {

// Code points of the bytes 0x80..0x9F; the unassigned ones map to themselves.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

int Windows1252::byteFor(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
  for (int i = 0; i < 32; ++i) {
    // The position gives the byte: U+20AC at index 0 is 0x80, U+0178 at index 31 is 0x9F.
    if (kHighControls[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

QByteArray Windows1252::encode(QStringView text, int* unmappable) {
  QByteArray out;
  out.reserve(text.size());
  int replaced = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t cp = text[i].unicode();
    // A surrogate pair counts as one character, giving one "?" and one replacement. A lone
    // surrogate stays as it is, finds no byte and is replaced too.
    if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    const int b = byteFor(cp);
    if (b < 0) {
      out.append('?');
      ++replaced;
    } else {
      out.append(char(b));
    }
  }
  if (unmappable) *unmappable = replaced;
  return out;
}

QString Windows1252::decode(QByteArrayView bytes) {
  QString out;
  out.resize(bytes.size());
  QChar* dst = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed; without the cast 0x80 would be negative and miss the table range.
    const auto b = static_cast<unsigned char>(bytes[i]);
    dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
  }
  return out;
}

bool Windows1252::canEncode(QStringView text) {
  int replaced = 0;
  encode(text, &replaced);
  return replaced == 0;
}

}  // namespace platform
