/*
 * Hands out progress indicators through one replaceable factory, held in a function-local static
 * so that it exists by first use, whichever function is called first.
 */
#include "common/controls/ProgressIndicator.h"

#include "common/controls/ProgressDialog.h"

namespace {

ProgressIndicatorFactory& installedFactory() {
  static ProgressIndicatorFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<IProgressIndicator> NewProgressIndicator() {
  if (const auto& factory = installedFactory()) return factory();
  return std::make_unique<TProgressDialog>();
}

void SetProgressIndicatorFactory(ProgressIndicatorFactory factory) {
  installedFactory() = std::move(factory);
}
