#pragma once
// Running without a display. When none of DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM is set, the program uses Qt's offscreen platform. On that
// platform, and on every other without a screen, whoever chose it, no window
// can be seen: questions go to standard error and are answered with their
// "no", and a start that would only show the main window ends.

#include "platform/Prompter.h"

namespace platform {

// Before the application object exists: picks the offscreen platform when
// the environment names no display and no platform.
void SelectOffscreenPlatformWithoutDisplay();

// Whether the platform the application object runs on has no screen that
// anybody looks at (Qt's offscreen and minimal platforms).
bool PlatformHasNoScreen();

// Whether this run has no display (set by the start-up; tests may set it).
bool IsHeadless();
void SetHeadless(bool headless);

// The answer that declines a prompt: No, else Cancel, Close, Abort, Ignore,
// NoToAll, OK, in that order of preference; never Yes (a prompt offering
// nothing but Yes and custom buttons is answered Cancel).
PromptReply decliningReply(const Prompt& prompt);

// Writes each prompt to standard error, with the answer it takes, and
// answers with decliningReply.
class StandardErrorPrompter final : public Prompter {
 public:
  PromptReply ask(const Prompt& prompt) override;
};

}  // namespace platform
