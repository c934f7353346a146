#pragma once
// Helpers for widget tests: a modal runner that plays the user for the
// length of a test, and screenshots for a person to look at.

#include "common/controls/ModalRunner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QWidget>

#include <functional>

namespace controlstest {

// Installs `play` as the modal runner and counts the dialogs it is given;
// the previous behaviour (exec()) comes back at the end of the scope.
class ScopedModalRunner {
 public:
  explicit ScopedModalRunner(std::function<int(QDialog&)> play) {
    controls::SetModalRunner([this, play = std::move(play)](QDialog& dialog) {
      ++runs;
      return play(dialog);
    });
  }
  ~ScopedModalRunner() { controls::SetModalRunner({}); }
  ScopedModalRunner(const ScopedModalRunner&) = delete;
  ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

  int runs = 0;
};

// Saves the widget as <build folder>/screenshots/<name>.png; true on success.
inline bool saveScreenshot(QWidget& widget, const QString& name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace controlstest
