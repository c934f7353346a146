#pragma once

#include <locale.h>
// The C library's locale. Qt works in UTF-8 and formats what a user reads
// through QLocale, whatever the C library's locale says; libraries below it
// follow the C library: the ODBC driver manager and its drivers convert table
// and column names by LC_CTYPE, and libmdb writes numbers by LC_NUMERIC.
// Where LANG or LC_ALL names a locale that is not generated, the C library
// stays in the "C" locale with ASCII, and a name such as "Aufträge 2024" no
// longer reaches the data source intact; where it names a German locale, a
// number read from an Access table comes as "444,555".

namespace platform {

// Call after the application object exists (it sets the locale from the
// environment). When the character set is not UTF-8, LC_CTYPE becomes the
// environment's own where that is a UTF-8 locale on this system, else
// C.UTF-8. LC_NUMERIC is always "C": numbers in files and data sources are
// never written in the user's format. The other categories are left alone.
void SetCLibraryLocale();

// While it lives, the C library writes and reads numbers on this thread in the
// "C" form (a decimal point), whatever the process's locale says; the other
// categories stay as they were. For calls into libraries that print numbers
// with printf (libmdb).
class ThreadCNumericLocale {
 public:
  ThreadCNumericLocale();
  ~ThreadCNumericLocale();
  ThreadCNumericLocale(const ThreadCNumericLocale&) = delete;
  ThreadCNumericLocale& operator=(const ThreadCNumericLocale&) = delete;

 private:
  locale_t numeric_ = locale_t(0);
  locale_t previous_ = locale_t(0);
};

}  // namespace platform
