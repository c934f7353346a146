/*
 * Decides a text file's encoding and then hands out its characters piece by piece. Unless the
 * encoding is given, the constructor has decideEncoding read the file through, with checkUtf16
 * doing so for UTF-16. It then goes back to textStart_, just behind any byte order mark, and sets
 * up decoder_, which stays empty for Windows-1252. read() continues from that position. Failures
 * are thrown as a TableSourceError with the path.
 */
#include "platform/tables/TextFileDecoder.h"

#include "platform/Windows1252.h"
#include "platform/tables/TableSourceError.h"

#include <cstring>

namespace platform {
namespace {

constexpr qint64 kChunkSize = 64 * 1024;

// The byte order mark the file begins with, if any.
enum class Mark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

Mark markOf(const QByteArray& head) {
  if (head.startsWith("\xEF\xBB\xBF")) return Mark::Utf8;
  if (head.startsWith("\xFF\xFE")) return Mark::Utf16LittleEndian;
  if (head.startsWith("\xFE\xFF")) return Mark::Utf16BigEndian;
  return Mark::None;
}

qint64 markLength(Mark mark) { return mark == Mark::None ? 0 : mark == Mark::Utf8 ? 3 : 2; }

bool undefinedInWindows1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Checks UTF-8 piece by piece: shortest forms only, no surrogates, nothing
// above U+10FFFF.
class Utf8Validator {
 public:
  // pending_ counts the continuation bytes still due, and low_ to high_ is the range the next one
  // must lie in. The lead byte may narrow that range for the first of them; later ones take 80 to
  // BF. After the first invalid byte the rest is ignored.
  void feed(unsigned char byte) {
    if (!valid_) return;
    if (pending_ == 0) {
      if (byte < 0x80) return;
      // C0 and C1 would encode code points below 80 in two bytes, so the range starts at C2.
      if (byte >= 0xC2 && byte <= 0xDF) { pending_ = 1; low_ = 0x80; high_ = 0xBF; return; }
      if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        // E0 followed by less than A0 would be an overlong form; ED followed by more than 9F would
        // be a surrogate (U+D800 would be ED A0 80).
        low_ = byte == 0xE0 ? 0xA0 : 0x80;
        high_ = byte == 0xED ? 0x9F : 0xBF;
        return;
      }
      if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        // F0 needs at least 90 after it to reach U+10000; F4 may go up to 8F, as U+10FFFF is F4 8F
        // BF BF.
        low_ = byte == 0xF0 ? 0x90 : 0x80;
        high_ = byte == 0xF4 ? 0x8F : 0xBF;
        return;
      }
      valid_ = false;
      return;
    }
    if (byte < low_ || byte > high_) {
      valid_ = false;
      return;
    }
    low_ = 0x80;
    high_ = 0xBF;
    --pending_;
  }
  bool validAtEnd() const { return valid_ && pending_ == 0; }
  // Between characters: ASCII bytes change nothing.
  bool betweenCharacters() const { return pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace

TextFileDecoder::TextFileDecoder(const QString& path, std::optional<Encoding> known) : path_(path), file_(path) {
  if (!file_.open(QIODevice::ReadOnly)) fail(QStringLiteral("the file cannot be opened (%1)").arg(file_.errorString()));
  if (known) {
    encoding_ = *known;
    textStart_ = markLength(markOf(file_.peek(3)));
  } else {
    decideEncoding();
  }
  // Deciding the encoding may have read to the end of the file, so the position is set anew.
  if (!file_.seek(textStart_)) fail(file_.errorString());
  // The byte order mark is skipped above; a U+FEFF after it is text.
  const auto flags = QStringConverter::Flag::ConvertInitialBom;
  switch (encoding_) {
    case Encoding::Utf8: decoder_.emplace(QStringConverter::Utf8, flags); break;
    case Encoding::Utf16LittleEndian: decoder_.emplace(QStringConverter::Utf16LE, flags); break;
    case Encoding::Utf16BigEndian: decoder_.emplace(QStringConverter::Utf16BE, flags); break;
    case Encoding::Windows1252: break;
  }
}

void TextFileDecoder::fail(const QString& reason) const { throw TableSourceError(path_, reason); }

void TextFileDecoder::decideEncoding() {
  const Mark mark = markOf(file_.peek(3));
  textStart_ = markLength(mark);
  if (mark == Mark::Utf16LittleEndian || mark == Mark::Utf16BigEndian) {
    encoding_ = mark == Mark::Utf16LittleEndian ? Encoding::Utf16LittleEndian : Encoding::Utf16BigEndian;
    checkUtf16();
    return;
  }
  // A UTF-8 mark says UTF-8; what follows must be UTF-8 too.
  Utf8Validator utf8;
  bool undefinedBytes = false;
  while (true) {
    const QByteArray chunk = file_.read(kChunkSize);
    if (chunk.isEmpty()) break;
    const char* next = chunk.constData();
    const char* const end = next + chunk.size();
    while (next != end) {
      // Eight ASCII bytes other than NUL at a time: they are valid in both
      // encodings and change nothing.
      if (end - next >= 8 && utf8.betweenCharacters()) {
        quint64 word;
        std::memcpy(&word, next, sizeof word);
        constexpr quint64 kHighBits = 0x8080808080808080ULL;
        constexpr quint64 kLowBits = 0x0101010101010101ULL;
        // The first test rules out bytes from 80 up, the second finds a zero byte: 00 - 01 borrows
        // and sets the high bit, while 41 - 01 = 40 does not. Inside a UTF-8 character this step
        // is not taken, since an ASCII byte there is an error that feed must see.
        if ((word & kHighBits) == 0 && ((word - kLowBits) & ~word & kHighBits) == 0) {
          next += 8;
          continue;
        }
      }
      const auto byte = static_cast<unsigned char>(*next++);
      if (byte == 0) fail(QStringLiteral("the file holds NUL bytes and is no text file"));
      undefinedBytes = undefinedBytes || undefinedInWindows1252(byte);
      utf8.feed(byte);
    }
  }
  // read() gives an empty array on a failure as well as at the end, so the two are told apart
  // here.
  if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
  // Pure ASCII and empty files count as UTF-8. An "ü" stored as C3 BC is valid too, while FC is no
  // lead byte and leads on to Windows-1252.
  if (utf8.validAtEnd()) {
    encoding_ = Encoding::Utf8;
  } else if (mark == Mark::Utf8) {
    fail(QStringLiteral("the file is marked as UTF-8 but is not valid UTF-8"));
  } else if (undefinedBytes) {
    fail(QStringLiteral("the file is neither UTF-8 nor Windows-1252 text (it holds bytes Windows-1252 does not define)"));
  } else {
    encoding_ = Encoding::Windows1252;
  }
}

void TextFileDecoder::checkUtf16() {
  if (!file_.seek(textStart_)) fail(file_.errorString());
  QStringDecoder decoder(encoding_ == Encoding::Utf16LittleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                         QStringConverter::Flag::ConvertInitialBom);
  qint64 size = 0;
  // Qt's decoder passes a surrogate without its partner through unnoticed.
  bool unpairedSurrogate = false;
  bool highSurrogatePending = false;
  while (true) {
    const QByteArray chunk = file_.read(kChunkSize);
    if (chunk.isEmpty()) break;
    size += chunk.size();
    const QString text = decoder.decode(chunk);
    if (text.contains(QChar(0))) fail(QStringLiteral("the file holds NUL characters and is no text file"));
    for (const QChar c : text) {
      if (c.isHighSurrogate()) {
        unpairedSurrogate = unpairedSurrogate || highSurrogatePending;
        highSurrogatePending = true;
      } else {
        // The two sides differ for a low surrogate with no high one before it and for a high one
        // followed by anything but a low one.
        unpairedSurrogate = unpairedSurrogate || highSurrogatePending != c.isLowSurrogate();
        highSurrogatePending = false;
      }
    }
  }
  if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
  // An odd size leaves half a code unit over; a high surrogate still pending was the last
  // character of the file.
  if (decoder.hasError() || size % 2 != 0 || unpairedSurrogate || highSurrogatePending)
    fail(QStringLiteral("the file is marked as UTF-16 but is not valid UTF-16"));
}

QString TextFileDecoder::read() {
  const QByteArray chunk = file_.read(kChunkSize);
  if (chunk.isEmpty()) {
    if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
    return {};
  }
  // decoder_ keeps the bytes of a character cut by the end of the chunk for the next call;
  // Windows-1252 has one byte per character and needs no such memory.
  return decoder_ ? decoder_->decode(chunk) : Windows1252::decode(chunk);
}

}  // namespace platform
