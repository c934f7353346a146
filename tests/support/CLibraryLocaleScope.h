#pragma once
// The C library's locale, every category of it, set to a named locale for the
// life of a scope, as Qt sets it from LANG when the application starts, and
// restored after. Under a German locale printf writes "1234,56" and strtod
// reads only that.

#include <QByteArray>

#include <clocale>

namespace testsupport {

// The C library's own locale and one with a decimal comma (scripts/setup
// generates it).
inline constexpr const char* kCLibraryTestLocales[] = {"C.UTF-8", "de_DE.UTF-8"};

class CLibraryLocaleScope {
 public:
  explicit CLibraryLocaleScope(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~CLibraryLocaleScope() { std::setlocale(LC_ALL, before_.constData()); }
  CLibraryLocaleScope(const CLibraryLocaleScope&) = delete;
  CLibraryLocaleScope& operator=(const CLibraryLocaleScope&) = delete;

  // False when the system does not know the locale.
  bool isSet() const { return set_; }

 private:
  const QByteArray before_ = std::setlocale(LC_ALL, nullptr);
  const bool set_;
};

}  // namespace testsupport
