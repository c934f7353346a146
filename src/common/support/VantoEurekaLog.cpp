#include "common/support/VantoEurekaLog.h"

#include "common/support/Exceptions.h"

#include <QFileInfo>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

QString demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return QString::fromUtf8(status == 0 && text ? text.get() : name);
}

// "void ns::Class::method(int) const" -> "ns::Class::method": the name
// without its return type and parameter list.
QString shortFunctionName(const QString& signature) {
  int depth = 0;
  int end = signature.size();
  for (int i = signature.size() - 1; i >= 0; --i) {
    const QChar c = signature[i];
    if (c == QLatin1Char(')')) ++depth;
    if (c == QLatin1Char('(') && --depth == 0) {
      end = i;
      break;
    }
  }
  QString name = signature.left(end);
  int angle = 0;
  for (int i = name.size() - 1; i >= 0; --i) {
    const QChar c = name[i];
    if (c == QLatin1Char('>')) ++angle;
    if (c == QLatin1Char('<')) --angle;
    if (c == QLatin1Char(' ') && angle == 0) return name.mid(i + 1);
  }
  return name;
}

}  // namespace

QString TEurekaUtils::GetCallLocation(std::source_location Location) {
  return QStringLiteral("%1:%2 %3")
      .arg(QFileInfo(QString::fromUtf8(Location.file_name())).fileName())
      .arg(Location.line())
      .arg(shortFunctionName(QString::fromUtf8(Location.function_name())));
}

QString TEurekaUtils::LastErrorLogMessage(int pCallstackSize) {
  (void)pCallstackSize;
  QString text = QStringLiteral("Unknown last exception class name!");
  const std::exception_ptr last = std::current_exception();
  if (!last) return text;
  try {
    std::rethrow_exception(last);
  } catch (const Exception& e) {
    text = QStringLiteral("Exception Class : %1\r\nException Message : %2")
               .arg(QString::fromLatin1(e.ClassName()), e.Message());
  } catch (const std::exception& e) {
    text = QStringLiteral("Exception Class : %1\r\nException Message : %2")
               .arg(demangle(typeid(e).name()), QString::fromUtf8(e.what()));
  } catch (...) {
  }
  return text;
}
