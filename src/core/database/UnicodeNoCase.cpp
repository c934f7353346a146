#include "core/database/UnicodeNoCase.h"

#include "core/database/DbComponents.h"

#include <QChar>
#include <QSqlDriver>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace {

// The code points of UTF-8 text. A byte that begins no valid sequence stands
// for itself as 0xDC00 + byte, a value valid UTF-8 never gives: texts whose
// bytes differ never compare equal, and upper() and lower() give such bytes
// back as they were.
class Utf8Reader {
 public:
  Utf8Reader(const void* text, int size) : p_(static_cast<const unsigned char*>(text)), end_(p_ + (text ? size : 0)) {}

  bool atEnd() const { return p_ >= end_; }

  char32_t next() {
    const unsigned char lead = *p_;
    if (lead < 0x80) {
      ++p_;
      return lead;
    }
    // Length of the sequence, the value bits of its lead byte and the
    // smallest value it may carry (a longer form than needed is invalid).
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
      smallest = 0x10000;
    } else {
      return invalidByte();
    }
    if (end_ - p_ < length) return invalidByte();
    for (int i = 1; i < length; ++i) {
      if ((p_[i] & 0xC0) != 0x80) return invalidByte();
      value = (value << 6) | (p_[i] & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalidByte();
    p_ += length;
    return value;
  }

 private:
  char32_t invalidByte() { return 0xDC00 + *p_++; }

  const unsigned char* p_;
  const unsigned char* end_;
};

bool isInvalidByte(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

void appendUtf8(std::string& out, char32_t c) {
  if (isInvalidByte(c)) {
    out += static_cast<char>(c - 0xDC00);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Most text is ASCII: its letters fold without the Unicode tables.
char32_t folded(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  return QChar::toCaseFolded(c);
}

Utf8Reader readerOf(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);  // first the text, then its size
  return Utf8Reader(text, sqlite3_value_bytes(value));
}

std::u32string codePointsOf(sqlite3_value* value) {
  std::u32string result;
  for (Utf8Reader reader = readerOf(value); !reader.atEnd();) result += reader.next();
  return result;
}

// ---------------------------------------------------------------- the collation

int compareWithoutCase(void* /*unused*/, int sizeA, const void* a, int sizeB, const void* b) {
  Utf8Reader x(a, sizeA);
  Utf8Reader y(b, sizeB);
  while (!x.atEnd() && !y.atEnd()) {
    const char32_t cx = folded(x.next());
    const char32_t cy = folded(y.next());
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.atEnd()) return y.atEnd() ? 0 : -1;
  return 1;
}

// ---------------------------------------------------------------- LIKE

struct PatternItem {
  enum Kind { Literal, AnyOne, AnyRun } kind;
  char32_t c;  // folded, for a literal
};

// A pattern taken apart once per statement, not once per row: SQLite keeps
// it with the pattern argument while that stays the same.
struct CompiledLikePattern {
  std::optional<char32_t> escape;
  // Nothing when the pattern ends in the escape character (which makes it
  // match no text, as SQLite's own LIKE does).
  std::optional<std::vector<PatternItem>> items;
  // For "%text%" with ASCII text, the search's usual form: that text folded.
  std::string asciiInfix;
};

// "%text%" where every character of the text is ASCII: the text, folded.
std::string asciiInfixOf(const std::vector<PatternItem>& items) {
  if (items.size() < 3 || items.front().kind != PatternItem::AnyRun || items.back().kind != PatternItem::AnyRun)
    return {};
  std::string infix;
  for (size_t i = 1; i + 1 < items.size(); ++i) {
    if (items[i].kind != PatternItem::Literal || items[i].c >= 0x80) return {};
    infix += static_cast<char>(items[i].c);
  }
  return infix;
}

// Whether ASCII text holds the folded ASCII infix. Other text is left to the
// general matcher (a few other characters fold to ASCII letters): nothing
// when a byte beyond ASCII comes before a match.
std::optional<bool> asciiTextContains(const unsigned char* text, int size, const std::string& infix) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c; };
  const int length = static_cast<int>(infix.size());
  const auto first = static_cast<unsigned char>(infix[0]);
  for (int i = 0; i < size; ++i) {
    if (text[i] >= 0x80) return std::nullopt;
    if (fold(text[i]) != first || size - i < length) continue;
    int j = 1;
    for (; j < length; ++j) {
      if (text[i + j] >= 0x80) return std::nullopt;
      if (fold(text[i + j]) != static_cast<unsigned char>(infix[size_t(j)])) break;
    }
    if (j == length) return true;
  }
  return false;
}


std::optional<std::vector<PatternItem>> parsePattern(const std::u32string& pattern, std::optional<char32_t> escape) {
  std::vector<PatternItem> items;
  items.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    if (escape && c == *escape) {
      if (++i == pattern.size()) return std::nullopt;
      items.push_back({PatternItem::Literal, folded(pattern[i])});
    } else if (c == U'%') {
      items.push_back({PatternItem::AnyRun, 0});
    } else if (c == U'_') {
      items.push_back({PatternItem::AnyOne, 0});
    } else {
      items.push_back({PatternItem::Literal, folded(c)});
    }
  }
  return items;
}

// Wildcard matching that goes back only to the last "%": linear for most
// patterns, never more than text length times pattern length. The text is
// read in place, one code point at a time.
bool matches(Utf8Reader text, const std::vector<PatternItem>& pattern) {
  size_t p = 0;
  size_t lastRun = std::u32string::npos;
  Utf8Reader textAtLastRun = text;
  while (!text.atEnd()) {
    if (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) {
      lastRun = p++;
      textAtLastRun = text;
      continue;
    }
    const char32_t c = text.next();
    if (p < pattern.size() && (pattern[p].kind == PatternItem::AnyOne || pattern[p].c == folded(c))) {
      ++p;
    } else if (lastRun != std::u32string::npos) {
      p = lastRun + 1;
      textAtLastRun.next();
      text = textAtLastRun;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) ++p;
  return p == pattern.size();
}

bool likeMatches(const CompiledLikePattern& pattern, sqlite3_value* text) {
  if (!pattern.items) return false;
  if (!pattern.asciiInfix.empty()) {
    const unsigned char* bytes = sqlite3_value_text(text);  // first the text, then its size
    const std::optional<bool> found = asciiTextContains(bytes, bytes ? sqlite3_value_bytes(text) : 0, pattern.asciiInfix);
    if (found) return *found;
  }
  return matches(readerOf(text), *pattern.items);
}

void deleteCompiledLikePattern(void* pattern) { delete static_cast<CompiledLikePattern*>(pattern); }

// like(pattern, text[, escape]) answers "text LIKE pattern [ESCAPE escape]";
// NULL when any argument is NULL.
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;
  }
  try {
    std::optional<char32_t> escape;
    if (argc == 3) {
      Utf8Reader escapeText = readerOf(argv[2]);
      if (!escapeText.atEnd()) escape = escapeText.next();
      if (!escape || !escapeText.atEnd()) {
        sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
        return;
      }
    }
    const auto* compiled = static_cast<const CompiledLikePattern*>(sqlite3_get_auxdata(context, 0));
    if (compiled && compiled->escape == escape) {
      sqlite3_result_int(context, likeMatches(*compiled, argv[1]) ? 1 : 0);
      return;
    }
    auto fresh = std::make_unique<CompiledLikePattern>();
    fresh->escape = escape;
    fresh->items = parsePattern(codePointsOf(argv[0]), escape);
    if (fresh->items) fresh->asciiInfix = asciiInfixOf(*fresh->items);
    const bool match = likeMatches(*fresh, argv[1]);
    // SQLite owns the pattern from here and may free it at any time.
    sqlite3_set_auxdata(context, 0, fresh.release(), deleteCompiledLikePattern);
    sqlite3_result_int(context, match ? 1 : 0);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

// ---------------------------------------------------------------- UPPER and LOWER

template <typename Mapping>
void mapCharacters(sqlite3_context* context, sqlite3_value* value, Mapping map) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return;
  try {
    std::string out;
    out.reserve(static_cast<size_t>(sqlite3_value_bytes(value)));
    for (Utf8Reader reader = readerOf(value); !reader.atEnd();) appendUtf8(out, map(reader.next()));
    sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

void upperFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  mapCharacters(context, argv[0], [](char32_t c) { return QChar::toUpper(c); });
}

void lowerFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  mapCharacters(context, argv[0], [](char32_t c) { return QChar::toLower(c); });
}

// ---------------------------------------------------------------- registration

sqlite3* sqliteHandleOf(const QSqlDatabase& db) {
  const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
    throw EDatabaseError(QStringLiteral("The connection '%1' is no open SQLite connection.").arg(db.connectionName()));
  sqlite3* const result = *static_cast<sqlite3* const*>(handle.constData());
  if (!result)
    throw EDatabaseError(QStringLiteral("The SQLite connection '%1' has no handle.").arg(db.connectionName()));
  return result;
}

void check(sqlite3* handle, int rc, const char* what) {
  if (rc != SQLITE_OK)
    throw EDatabaseError(QStringLiteral("Could not register %1 on the SQLite connection: %2")
                             .arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(handle))));
}

}  // namespace

void RegisterUnicodeNoCase(const QSqlDatabase& db) { RegisterUnicodeNoCase(sqliteHandleOf(db)); }

void RegisterUnicodeNoCase(sqlite3* handle) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  check(handle,
        sqlite3_create_collation_v2(handle, kUnicodeNoCase.toUtf8().constData(), SQLITE_UTF8, nullptr,
                                    compareWithoutCase, nullptr),
        "the collation");
  check(handle, sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr),
        "LIKE");
  check(handle, sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr),
        "LIKE with ESCAPE");
  check(handle,
        sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr),
        "UPPER");
  check(handle,
        sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr),
        "LOWER");
}

void AppendCaseFolded(std::string& out, const char* text, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0;
  while (at < size) {
    // Runs of ASCII need neither decoding nor the Unicode tables.
    size_t end = at;
    while (end < size && bytes[end] < 0x80) ++end;
    if (end > at) {
      const size_t start = out.size();
      out.resize(start + (end - at));
      char* folded = out.data() + start;
      for (size_t i = at; i < end; ++i)
        folded[i - at] = static_cast<char>(static_cast<unsigned>(bytes[i] - 'A') < 26u ? bytes[i] + 0x20 : bytes[i]);
      at = end;
    }
    while (end < size && bytes[end] >= 0x80) ++end;
    for (Utf8Reader reader(bytes + at, static_cast<int>(end - at)); !reader.atEnd();) appendUtf8(out, folded(reader.next()));
    at = end;
  }
}
