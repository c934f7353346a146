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

struct sqlite3;

inline const QString kUnicodeNoCase = QStringLiteral("UNICODE_NOCASE");

// Registers the collation and the functions on an open QSQLITE connection;
// raises EDatabaseError when that is not possible.
void RegisterUnicodeNoCase(const QSqlDatabase& db);
// The same on a connection opened through SQLite itself.
void RegisterUnicodeNoCase(sqlite3* handle);
