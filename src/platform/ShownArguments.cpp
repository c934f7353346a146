/*
 * Keeps a private copy of the argument vector, blanks chosen values in the original and stores the
 * masked list that is shown. The copy has to be made before the blanking, since it reads the same
 * argv memory. The stored list is guarded by a mutex.
 */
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

ArgumentCopy::ArgumentCopy(int argc, char** argv) : count_(argc) {
  texts_.reserve(size_t(argc));
  for (int i = 0; i < argc; ++i) {
    const char* text = argv[i];
    texts_.emplace_back(text, text + std::strlen(text) + 1);
  }
  // These point into buffers owned by texts_, so they are valid no longer than this object.
  for (std::vector<char>& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);  // argv[argc] is a null pointer
}

QStringList ArgumentCopy::arguments() const {
  QStringList list;
  for (int i = 1; i < count_; ++i) list << QString::fromLocal8Bit(pointers_[size_t(i)]);
  return list;
}

void BlankArguments(int argc, char** argv, const QList<qsizetype>& indexes) {
  for (qsizetype index : indexes) {
    // With argc 3, index 1 blanks argv[2], while index 2 is skipped because argv[3] is the null
    // pointer.
    if (index < 0 || index + 1 >= argc) continue;
    char* value = argv[index + 1];
    std::memset(value, ' ', std::strlen(value));
  }
}

void SetShownArguments(const QStringList& arguments, const QList<qsizetype>& secretIndexes) {
  QStringList shown = arguments;
  for (qsizetype index : secretIndexes)
    if (index >= 0 && index < shown.size()) shown[index] = QStringLiteral("***");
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
