#pragma once
// Databases of earlier releases declared their text columns COLLATE NOCASE,
// which folds only the letters A to Z. A column's collation is part of its
// table's definition, so each such table is rebuilt once, at open, from its
// own definition with UNICODE_NOCASE (UnicodeNoCase.h) in place of NOCASE:
// same columns in the same order, same rows and IDs, the same AUTOINCREMENT
// counter; its indexes and triggers are created again, so they are ordered by
// the new collation. All tables change in one transaction: a failure leaves
// the file as it was. The schema versions stay as they are.
//
// Rebuilt rather than edited in place through writable_schema: SQLite itself
// builds the new table and its indexes, so no index can stay ordered by the
// old rule and no hand-edited definition can make the schema unreadable.

class TVantoConnection;

// Rebuilds every table whose definition names NOCASE; returns how many.
// Must run outside a transaction (foreign keys are switched off while the
// tables are rebuilt). Raises EDatabaseError.
int AdoptUnicodeNoCase(TVantoConnection* pConnection);
