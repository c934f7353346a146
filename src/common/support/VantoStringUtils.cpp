/*
 * Splits, joins, trims, compares and searches strings, and writes text files in a chosen encoding.
 * The splitting functions share one reader for quoted sections and one blank-trimming rule.
 * Writing has two paths: a whole file is replaced atomically, while appending locks the file,
 * looks at its first bytes and adopts the encoding found there before adding the text. Results of
 * writing are Windows error codes, translated from errno where a system call fails.
 */
#include "common/support/VantoStringUtils.h"

#include "platform/AtomicFile.h"
#include "platform/WinError.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Letters outside a to z stay as they are, so two words that differ only in the case of an umlaut
// do not compare as equal.
char16_t upperAsciiOnly(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool equalsAsciiCaseInsensitive(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (upperAsciiOnly(a[i].unicode()) != upperAsciiOnly(b[i].unicode())) return false;
  }
  return true;
}

// Reads a quoted section that starts at `pos` (on the quote); returns the text
// with doubled quotes reduced and leaves `pos` after the closing quote.
QString readQuoted(const QString& text, qsizetype& pos, QChar quote) {
  QString item;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == quote) {
      // A doubled quote stands for one quote in the text. In "a""b",c the item becomes a"b and pos
      // ends on the comma at index 6.
      if (pos + 1 < text.size() && text[pos + 1] == quote) {
        item += quote;
        pos += 2;
        continue;
      }
      ++pos;
      return item;
    }
    item += text[pos++];
  }
  return item;  // no closing quote: the rest of the text
}

// ---- text file writing ----

struct Fd {
  // Closes the descriptor on every return path. Code that closes it itself must set fd to -1, or
  // it would be closed twice.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Has to run before any other call can change errno. The fallback keeps a failure from being
// reported as 0, which means success.
int lastError(int fallback) {
  const int code = platform::winErrorFromErrno(errno);
  return code != 0 ? code : fallback;
}

QByteArray encodeText(const QString& text, int encoding) {
  switch (encoding) {
    case teAscii: {
      QByteArray out;
      out.reserve(text.size());
      // Works on UTF-16 units, so a character outside the basic plane becomes two question marks.
      for (QChar c : text) out.append(c.unicode() < 128 ? char(c.unicode()) : '?');
      return out;
    }
    case teUtf8: return text.toUtf8();
    case teUnicode:
      return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);  // host is little-endian
    case -3: {  // UTF-16 big-endian, kept for files that already are
      QByteArray out;
      out.reserve(text.size() * 2);
      for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
      }
      return out;
    }
    default: return platform::Windows1252::encode(text);
  }
}

QByteArray byteOrderMark(int encoding) {
  switch (encoding) {
    case teUtf8: return QByteArrayLiteral("\xEF\xBB\xBF");
    case teUnicode: return QByteArrayLiteral("\xFF\xFE");
    case -3: return QByteArrayLiteral("\xFE\xFF");
    default: return {};
  }
}

bool writeAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop goes on with the remainder; an
    // interruption by a signal is simply retried.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

bool TString::MatchesRegEx(const QString& Pattern, const QString& Text) {
  // Compiling a pattern costs many times more than matching it, and callers
  // check many texts against a few patterns (every BIC of an export), so the
  // compiled patterns are kept.
  thread_local QHash<QString, QRegularExpression> compiled;
  auto re = compiled.constFind(Pattern);
  if (re == compiled.cend()) {
    // Emptied before the insertion, because clearing afterwards would invalidate the iterator used
    // below. The limit of 64 patterns holds per thread.
    if (compiled.size() >= 64) compiled.clear();
    re = compiled.insert(Pattern, QRegularExpression(Pattern, QRegularExpression::CaseInsensitiveOption |
                                                                  QRegularExpression::DotMatchesEverythingOption));
  }
  // An invalid pattern is kept like the others and matches nothing. Without anchors in the
  // pattern, a hit anywhere in the text is enough.
  return re->isValid() && re->match(Text).hasMatch();
}

// The list is replaced, and an empty text gives an empty list. With comma and double quote,
// a,"b,c",d gives a, then b,c, then d. Trim does not touch blanks inside an item that starts with
// a quote.
void TString::SplitQuoted(const QString& Text, QStringList& List, QChar Delimiter, QChar QuoteChar,
                          bool KeepQuotes, bool Trim) {
  List.clear();
  const auto quoteItem = [&](const QString& s) { return QString(QuoteChar) + s + QuoteChar; };
  qsizetype pos = 0;
  while (pos < Text.size()) {
    QString item;
    if (Text[pos] == QuoteChar) {
      item = readQuoted(Text, pos, QuoteChar);
      if (KeepQuotes) item = quoteItem(item);
    } else {
      const qsizetype start = pos;
      while (pos < Text.size() && Text[pos] != Delimiter) {
        if (Text[pos] == QuoteChar) {
          // Only moves pos past the quoted section, so a delimiter inside it does not end the
          // item; the text itself is taken from start afterwards.
          readQuoted(Text, pos, QuoteChar);
        } else {
          ++pos;
        }
      }
      item = Text.mid(start, pos - start);
      if (Trim) {
        item = TString::Trim(item);
        // Catches a quote that came after leading blanks and so missed the branch above. Text
        // behind the closing quote is kept and attached.
        if (!KeepQuotes && item.startsWith(QuoteChar)) {
          qsizetype p = 0;
          QString unquoted = readQuoted(item, p, QuoteChar);
          item = unquoted + item.mid(p);
        }
      }
    }
    List.append(item);
    if (pos < Text.size() && Text[pos] == Delimiter) {
      ++pos;
      // A delimiter at the very end is followed by one more, empty item: a, gives two items.
      if (pos == Text.size()) List.append(QString());
    }
  }
}

int TString::CountChar(const QString& S, QChar Ch) { return int(S.count(Ch)); }

QString TString::RemoveChars(const QString& S, const QString& Chars) {
  if (Chars.isEmpty()) return S;
  QString out;
  out.reserve(S.size());
  for (QChar c : S) {
    if (!Chars.contains(c)) out += c;
  }
  return out;
}

QString TString::ReplaceText(const QString& S, const QString& OldPattern, const QString& NewPattern) {
  // Qt would insert NewPattern around every character if the pattern to replace were empty.
  if (OldPattern.isEmpty()) return S;
  QString out = S;
  return out.replace(OldPattern, NewPattern, Qt::CaseInsensitive);
}

QString TString::Spaces(int Count) { return Count > 0 ? QString(Count, QLatin1Char(' ')) : QString(); }

bool TString::StartsText(const QString& S, const QString& Prefix) {
  // An empty prefix never matches, whereas EndsText accepts an empty suffix.
  if (Prefix.isEmpty() || Prefix.size() > S.size()) return false;
  return equalsAsciiCaseInsensitive(QStringView(S).left(Prefix.size()), Prefix);
}

bool TString::EndsText(const QString& S, const QString& Suffix) {
  if (Suffix.isEmpty()) return true;
  if (Suffix.size() > S.size()) return false;
  return equalsAsciiCaseInsensitive(QStringView(S).right(Suffix.size()), Suffix);
}

// Encoding decides for new and replaced files. When appending to a file with content, its
// byte-order mark decides instead, and without a mark the text is written as teAnsi.
int TString::WriteTextToFile(const QString& FileName, const QString& Text, bool Append, int Encoding) {
  using namespace platform;
  if (FileName.isEmpty()) return ERROR_PATH_NOT_FOUND;
  const QString folder = QFileInfo(FileName).path();
  if (!folder.isEmpty() && !QDir().mkpath(folder)) return ERROR_PATH_NOT_FOUND;
  // A new or replaced file is written whole or not at all; a symbolic link
  // is written through.
  if (!Append) return writeFileAtomically(FileName, byteOrderMark(Encoding) + encodeText(Text, Encoding));

  // Every write lands at the end, also when another process appended since
  // the file was opened. The lock makes the look at the first bytes and the
  // byte-order mark of a new file one step with the write.
  Fd file{::open(QFile::encodeName(FileName).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666)};
  if (file.fd < 0) return errno ? winErrorFromErrnoForPath(errno, FileName) : ERROR_GEN_FAILURE;
  ::flock(file.fd, LOCK_EX);  // released by the close
  char head[3] = {};
  // Reading moves the file position, but O_APPEND still puts the later write at the end.
  const ssize_t got = ::read(file.fd, head, 3);
  if (got < 0) return lastError(ERROR_READ_FAULT);
  int encoding = Encoding;
  const bool empty = got == 0;
  if (!empty) {
    const auto b = [&](int i) { return static_cast<unsigned char>(head[i]); };
    // The checks on got keep a file of one or two bytes from being judged by bytes that were never
    // read.
    if (got >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) encoding = teUtf8;
    else if (got >= 2 && b(0) == 0xFF && b(1) == 0xFE) encoding = teUnicode;
    else if (got >= 2 && b(0) == 0xFE && b(1) == 0xFF) encoding = -3;
    else encoding = teAnsi;
  }
  // The mark goes only into an empty file; in the middle of a text it would be content.
  const QByteArray data = (empty ? byteOrderMark(encoding) : QByteArray()) + encodeText(Text, encoding);
  if (!writeAll(file.fd, data)) return lastError(ERROR_WRITE_FAULT);
  // Closed by hand because close can still report a failed write, which the destructor would drop.
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return lastError(ERROR_WRITE_FAULT);
  }
  file.fd = -1;
  return ERROR_SUCCESS;
}

bool TString::ContainsAnyChar(const QString& S, const QString& Chars) {
  for (QChar c : Chars) {
    if (S.contains(c)) return true;
  }
  return false;
}

// Appends to List without clearing it. Empty parts in between are kept, an empty last part is
// dropped: "a;;b;" adds a, an empty string and b.
void TString::SplitTrimmed(const QString& Text, QStringList& List, const QString& Separator) {
  QString rest = Text;
  // An empty separator is found at position 0 each time, so the loop would never end.
  if (!Separator.isEmpty()) {
    qsizetype at;
    while ((at = rest.indexOf(Separator)) >= 0) {
      List.append(Trim(rest.left(at)));
      rest = Trim(rest.mid(at + Separator.size()));
    }
  }
  rest = Trim(rest);
  if (!rest.isEmpty()) List.append(rest);
}

QString TString::JoinQuoted(const QStringList& List, const QString& Separator, const QString& Quote) {
  QString out;
  for (qsizetype i = 0; i < List.size(); ++i) {
    if (i > 0) out += Separator;
    out += Quote + List[i] + Quote;
  }
  return out;
}

QString TString::TrimCharSet(const QString& S, const QString& Chars, bool TrimLeft, bool TrimRight,
                             bool NotInSet) {
  // NotInSet turns the test round, so Chars lists what stops the trimming: with the digits as
  // Chars, "ab12c" becomes "12". Letters in Chars match in either case.
  const auto trimmable = [&](QChar c) { return Chars.contains(c, Qt::CaseInsensitive) != NotInSet; };
  qsizetype index = 0;
  if (TrimLeft) {
    while (index < S.size() && trimmable(S[index])) ++index;
  }
  if (index >= S.size()) return QString();
  qsizetype last = S.size() - 1;
  if (TrimRight) {
    while (last >= index && trimmable(S[last])) --last;
  }
  return last < index ? QString() : S.mid(index, last - index + 1);
}

// Removes blanks and control characters up to 0x20 only; unlike QString::trimmed it leaves a
// no-break space in place. For a text of blanks, first passes last and the length becomes 0.
QString TString::Trim(const QString& S) {
  qsizetype first = 0;
  qsizetype last = S.size() - 1;
  while (first <= last && S[first].unicode() <= 0x20) ++first;
  while (last >= first && S[last].unicode() <= 0x20) --last;
  return S.mid(first, last - first + 1);
}
