#pragma once
// Input, beep-counting and screenshot helpers for the control tests: events go
// through QApplication::sendEvent, so they propagate to parents as real input does.

#include "common/controls/Beep.h"
#include "common/controls/ModalRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace controlstest {

// Opens the edit's context menu and chooses its Paste.
inline void triggerContextMenuPaste(QLineEdit& edit) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&edit, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* paste = nullptr;
  for (QAction* action : menu->actions())
    if (action->text().remove('&').startsWith("Paste")) paste = action;
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  menu->close();
}

// A click with the middle button: X11's paste of the selection.
inline void middleClick(QWidget& edit) {
  const QPointF pos(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, pos, edit.mapToGlobal(pos), Qt::MiddleButton, Qt::MiddleButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&edit, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, edit.mapToGlobal(pos), Qt::MiddleButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&edit, &release);
}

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

// Takes the desktop's place for the URL schemes while it lives and records
// each URL that would have been opened.
class ScopedUrlRecorder : public QObject {
  Q_OBJECT

 public:
  explicit ScopedUrlRecorder(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                           QStringLiteral("mailto"), QStringLiteral("file")})
      : schemes_(schemes) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~ScopedUrlRecorder() override {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
  }

  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }

 private:
  QStringList schemes_;
};

// Sends a key press and release; returns whether the widget (or a parent) accepted the press.
inline bool pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
  return press.isAccepted();
}

// Types each character as one key carrying it as text.
inline void typeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch.isLetterOrNumber() ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown);
    pressKey(widget, key, Qt::NoModifier, QString(ch));
  }
}

inline void mousePress(QWidget* widget, QPoint at, Qt::MouseButton button) {
  const QPointF local(at);
  const QPointF global(widget->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

inline void mouseRelease(QWidget* widget, QPoint at, Qt::MouseButton button) {
  const QPointF local(at);
  const QPointF global(widget->mapToGlobal(at));
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

inline void mouseClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  mousePress(widget, at, button);
  mouseRelease(widget, at, button);
}

// Saves the picture as <build folder of the tests>/screenshots/<name>.png for
// a person to look at.
inline void saveScreenshot(const QPixmap& picture, const QString& name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

inline void saveScreenshot(QWidget* widget, const QString& name) { saveScreenshot(widget->grab(), name); }

}  // namespace controlstest
