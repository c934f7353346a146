#pragma once
// Counting beeps and sending keys to the filtering controls.

#include "common/controls/Beep.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace controlstest {

class BeepCounter {
 public:
  BeepCounter() {
    controls::SetBeepFunction([this] { ++count_; });
  }
  ~BeepCounter() { controls::SetBeepFunction({}); }
  BeepCounter(const BeepCounter&) = delete;
  BeepCounter& operator=(const BeepCounter&) = delete;
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// Sends a key press; returns whether the widget (or a parent) accepted it.
inline bool pressKey(QWidget* pTarget, int pKey, Qt::KeyboardModifiers pModifiers = Qt::NoModifier,
                     const QString& pText = {}) {
  QKeyEvent press(QEvent::KeyPress, pKey, pModifiers, pText);
  QApplication::sendEvent(pTarget, &press);
  QKeyEvent release(QEvent::KeyRelease, pKey, pModifiers, pText);
  QApplication::sendEvent(pTarget, &release);
  return press.isAccepted();
}

// Types each character as one key carrying it as text.
inline void typeText(QWidget* pTarget, const QString& pText) {
  for (const QChar ch : pText) {
    const int key = ch.isLetterOrNumber() ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown);
    pressKey(pTarget, key, Qt::NoModifier, QString(ch));
  }
}

}  // namespace controlstest
