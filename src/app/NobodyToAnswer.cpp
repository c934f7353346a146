/*
 * Swaps the prompter, the modal dialog runner and the name input box for versions that decline.
 */
#include "app/NobodyToAnswer.h"

#include "common/controls/ModalRunner.h"
#include "core/data/BaseData.h"

#include <QDialog>

#include <cstdio>

namespace {

void declined(const QString& what) {
  const QByteArray bytes = (what + QStringLiteral(" -> [Cancel]\n")).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

// prompter_ is declared before previousPrompter_, so it is already constructed when installed
// here.
TNobodyToAnswer::TNobodyToAnswer() : previousPrompter_(platform::Prompter::install(&prompter_)) {
  controls::SetModalRunner([](QDialog& dialog) {
    declined(dialog.windowTitle());
    return int(QDialog::Rejected);
  });
  SetNameInputBox([](const QString& caption, const QString& prompt, const QString&) -> std::optional<QString> {
    declined(caption + QStringLiteral(" | ") + prompt);
    return std::nullopt;
  });
}

// Undoes the constructor in reverse; the old prompter returns before prompter_ is destroyed.
TNobodyToAnswer::~TNobodyToAnswer() {
  SetNameInputBox({});
  controls::SetModalRunner({});
  platform::Prompter::install(previousPrompter_);
}
