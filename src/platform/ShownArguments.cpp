#include "platform/ShownArguments.h"

#include <QCoreApplication>

#include <cstring>
#include <mutex>
#include <optional>

namespace platform {
namespace {

std::mutex gShownArgumentsMutex;
std::optional<QStringList> gShownArguments;

}  // namespace

void ConcealSecretArguments(char** argv, const QStringList& arguments, const QList<qsizetype>& secretIndexes) {
  QStringList shown = arguments;
  for (qsizetype index : secretIndexes) {
    if (index < 0 || index >= arguments.size()) continue;
    shown[index] = QStringLiteral("***");
    char* value = argv[index + 1];
    std::memset(value, ' ', std::strlen(value));
  }
  std::lock_guard lock(gShownArgumentsMutex);
  gShownArguments = shown;
}

QStringList ShownArguments() {
  {
    std::lock_guard lock(gShownArgumentsMutex);
    if (gShownArguments) return *gShownArguments;
  }
  return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

}  // namespace platform
