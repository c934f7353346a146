/*
 * Passes each dialog to one process-wide runner, or to exec() while that is empty.
 */
#include "common/controls/ModalRunner.h"

#include <QDialog>

namespace controls {

namespace {

ModalRunner& installedRunner() {
  // Created on first use, so it exists whoever calls first.
  static ModalRunner runner;
  return runner;
}

}  // namespace

int RunModal(QDialog& dialog) {
  const ModalRunner& runner = installedRunner();
  return runner ? runner(dialog) : dialog.exec();
}

void SetModalRunner(ModalRunner runner) { installedRunner() = std::move(runner); }

}  // namespace controls
