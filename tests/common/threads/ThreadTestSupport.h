#pragma once
// Waiting in thread tests: the main thread keeps running the calls that
// threads hand over, so a thread waiting in Synchronize can go on.

#include "common/threads/MainThreadDispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace threadtest {

// Runs the main thread's pending calls and events until `done` holds or
// `timeoutMs` has passed (a limit for a test that hangs); returns `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    CheckSynchronize();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  return true;
}

}  // namespace threadtest
