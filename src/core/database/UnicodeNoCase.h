#pragma once
// Text compares without case for every letter, as Jet compared it. SQLite's
// own NOCASE, LIKE, UPPER and LOWER know only the letters A to Z, so every
// SQLite connection of the program registers, right after it opens:
//
//   - the collation UNICODE_NOCASE, which the text columns of the program
//     database are declared with: two texts are equal when their characters
//     are equal after Unicode case folding ("Müller" = "MÜLLER");
//   - like(), used by every LIKE (also with ESCAPE): the wildcards "%" and "_"
//     as in SQL, characters compared after case folding;
//   - upper() and lower(), character by character ("ß" stays one character).
//
// Case folding follows Qt's Unicode tables (QChar::toCaseFolded), the same
// rules Qt's case-insensitive comparisons use in the program.
//
// A database whose schema names the collation cannot be used by a connection
// that has not registered it ("no such collation sequence"): register before
// the first statement.

#include <QSqlDatabase>
#include <QString>

#include <string>

struct sqlite3;

inline const QString kUnicodeNoCase = QStringLiteral("UNICODE_NOCASE");

// Registers the collation and the functions on an open QSQLITE connection;
// raises EDatabaseError when that is not possible.
void RegisterUnicodeNoCase(const QSqlDatabase& db);
// The same on a handle opened through SQLite itself.
void RegisterUnicodeNoCase(sqlite3* handle);

// Appends UTF-8 text as the collation and LIKE compare it: each character
// case-folded, each byte that begins no valid UTF-8 sequence as it is. A
// text LIKE finds in another is found in it byte for byte in these forms.
void AppendCaseFolded(std::string& out, const char* text, size_t size);
