#pragma once
// Shared string operations. Strings are UTF-16 texts; positions are 1-based
// where an operation speaks of positions.

#include <QString>
#include <QStringList>

// Text encodings of TString::WriteTextToFile.
enum TTextFileEncoding : int {
  teAnsi = 0,     // Windows-1252 (also every value not listed)
  teAscii = 1,
  teUtf8 = 2,
  teUnicode = 3,  // UTF-16 little-endian
};

class TString {
 public:
  TString() = delete;

  // The pattern matches somewhere in Text; case-insensitive, "." matches line
  // breaks. A pattern that does not compile matches nothing.
  static bool MatchesRegEx(const QString& Pattern, const QString& Text);
  static void SplitQuoted(const QString& Text, QStringList& List, QChar Delimiter, QChar QuoteChar,
                          bool KeepQuotes, bool Trim);
  static int CountChar(const QString& S, QChar Ch);
  static QString RemoveChars(const QString& S, const QString& Chars);
  // Case-insensitive replace-all in one pass; an empty OldPattern changes nothing.
  static QString ReplaceText(const QString& S, const QString& OldPattern, const QString& NewPattern);
  static QString Spaces(int Count);
  // Only the letters a..z compare without case.
  static bool StartsText(const QString& S, const QString& Prefix);
  static bool EndsText(const QString& S, const QString& Suffix);
  // Writes Text (appending when asked) and returns a Windows error code, 0 on
  // success and never 0 on failure. An existing non-empty file keeps the
  // encoding its byte-order mark shows (Windows-1252 without one); a new or
  // emptied file takes Encoding and gets its byte-order mark.
  static int WriteTextToFile(const QString& FileName, const QString& Text, bool Append, int Encoding);
  static bool ContainsAnyChar(const QString& S, const QString& Chars);
  static void SplitTrimmed(const QString& Text, QStringList& List, const QString& Separator);
  static QString JoinQuoted(const QStringList& List, const QString& Separator, const QString& Quote);
  static QString TrimCharSet(const QString& S, const QString& Chars, bool TrimLeft, bool TrimRight,
                             bool NotInSet);

  // Removes blanks and control characters (everything up to U+0020) at both ends.
  static QString Trim(const QString& S);
};
