/*
 * Detects a run without a screen and answers prompts there. The environment check must come before
 * the QGuiApplication is constructed, because Qt reads QT_QPA_PLATFORM at that point, while
 * PlatformHasNoScreen() needs the platform already chosen. The headless flag is separate state
 * that a caller sets; nothing here derives it from the platform.
 */
#include "platform/Headless.h"

#include <QByteArray>
#include <QGuiApplication>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<bool> gHeadless{false};

// A variable set to an empty string counts as unset.
bool environmentSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

QString buttonText(const PromptReply& reply, const Prompt& prompt) {
  if (reply.customButton >= 0) return prompt.customButtons.value(reply.customButton);
  Prompt only;
  only.buttons = {reply.button};
  // describe() of a prompt holding only the button gives "[Name]".
  return only.describe();
}

}  // namespace

void SelectOffscreenPlatformWithoutDisplay() {
  if (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") || environmentSet("QT_QPA_PLATFORM")) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool PlatformHasNoScreen() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

bool IsHeadless() { return gHeadless.load(std::memory_order_acquire); }

void SetHeadless(bool headless) { gHeadless.store(headless, std::memory_order_release); }

PromptReply decliningReply(const Prompt& prompt) {
  static const PromptButton kPreferred[] = {PromptButton::No,    PromptButton::Cancel, PromptButton::Close,
                                            PromptButton::Abort, PromptButton::Ignore, PromptButton::NoToAll,
                                            PromptButton::Ok};
  // The order of kPreferred decides, not that of the prompt: Ok and Cancel together give Cancel,
  // Yes and Ok give Ok.
  for (PromptButton preferred : kPreferred)
    if (prompt.buttons.contains(preferred)) return PromptReply::standard(preferred, prompt.verificationChecked);
  // No buttons at all: the box has one OK button.
  if (prompt.buttons.isEmpty() && prompt.customButtons.isEmpty())
    return PromptReply::standard(PromptButton::Ok, prompt.verificationChecked);
  // Reached with custom buttons alone or with standard ones outside kPreferred, such as Yes, so
  // the reply can name a button the prompt does not offer.
  return PromptReply::standard(PromptButton::Cancel, prompt.verificationChecked);
}

PromptReply StandardErrorPrompter::ask(const Prompt& prompt) {
  const PromptReply reply = decliningReply(prompt);
  QString text = prompt.describe();
  if (!prompt.details.isEmpty()) text += QLatin1Char('\n') + prompt.details;
  const QByteArray bytes = (text + QStringLiteral(" -> ") + buttonText(reply, prompt) + QLatin1Char('\n')).toUtf8();
  // Written by length, not as a format string, so a percent sign in the prompt prints unchanged.
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
  return reply;
}

}  // namespace platform
