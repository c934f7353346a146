#include "common/controls/ProgressIndicator.h"

namespace {

ProgressIndicatorFactory& installedFactory() {
  static ProgressIndicatorFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<IProgressIndicator> NewProgressIndicator() {
  if (const auto& factory = installedFactory()) return factory();
  return std::make_unique<NullProgressIndicator>();
}

void SetProgressIndicatorFactory(ProgressIndicatorFactory factory) {
  installedFactory() = std::move(factory);
}
