/*
 * Plays the installed beep function, or the application's own beep while none is installed.
 */
#include "common/controls/Beep.h"

#include <QApplication>

#include <mutex>

namespace controls {
namespace {

std::mutex gMutex;
std::function<void()> gBeep;

}  // namespace

void Beep() {
  std::function<void()> beep;
  {
    // Only the copy is made under the lock, so the function may itself call SetBeepFunction
    // without a deadlock.
    std::lock_guard lock(gMutex);
    beep = gBeep;
  }
  if (beep) beep();
  else QApplication::beep();
}

void SetBeepFunction(std::function<void()> beep) {
  std::lock_guard lock(gMutex);
  gBeep = std::move(beep);
}

}  // namespace controls
