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

}  // namespace platform
