#pragma once
// The C library's character set. Qt works in UTF-8 whatever the locale says;
// libraries below it (the ODBC driver manager and its drivers converting
// table and column names) follow the C library's LC_CTYPE. Where LANG or
// LC_ALL names a locale that is not generated, the C library stays in the
// "C" locale with ASCII, and a name such as "Aufträge 2024" no longer
// reaches the data source intact.

namespace platform {

// Call after the application object exists (it sets the locale from the
// environment). When the character set is not UTF-8, LC_CTYPE becomes the
// environment's own where that is a UTF-8 locale on this system, else
// C.UTF-8; the other categories are left alone.
void UseUtf8CharacterSet();

}  // namespace platform
