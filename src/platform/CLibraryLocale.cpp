#include "platform/CLibraryLocale.h"

#include <clocale>
#include <initializer_list>

#include <langinfo.h>
#include <strings.h>

namespace platform {

namespace {

bool isUtf8CharacterSet() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace

void SetCLibraryLocale() {
  std::setlocale(LC_NUMERIC, "C");
  if (isUtf8CharacterSet()) return;
  if (std::setlocale(LC_CTYPE, "") && isUtf8CharacterSet()) return;
  for (const char* fallback : {"C.UTF-8", "C.utf8"})
    if (std::setlocale(LC_CTYPE, fallback)) return;
}

ThreadCNumericLocale::ThreadCNumericLocale() {
  // A copy of the thread's locale with "C" numbers; without memory for one
  // the thread's own stays in force.
  const locale_t current = duplocale(uselocale(locale_t(0)));
  if (current == locale_t(0)) return;
  numeric_ = newlocale(LC_NUMERIC_MASK, "C", current);
  if (numeric_ == locale_t(0)) {
    freelocale(current);
    return;
  }
  previous_ = uselocale(numeric_);
}

ThreadCNumericLocale::~ThreadCNumericLocale() {
  if (numeric_ == locale_t(0)) return;
  uselocale(previous_);
  freelocale(numeric_);
}

}  // namespace platform
