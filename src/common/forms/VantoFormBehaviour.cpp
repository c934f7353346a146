/*
 * Carries the placement, closing, shut-down and keyboard behaviour that a form widget is given.
 * The object registers itself in a list of live forms and as an event filter on the application,
 * so it sees input before the widgets do and has to pick out what belongs to its own form. A form
 * calls beforeShow, then mayClose and, if that agrees, closed. The shut-down query leaves an
 * agreement in endSessionAgreed_, which the next mayClose uses up or the next input withdraws.
 */
#include "common/forms/VantoFormBehaviour.h"

#include "common/forms/VantoHelp.h"
#include "common/forms/WindowPlacement.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramInstanceLock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace {

std::vector<TVantoFormBehaviour*>& liveForms() {
  static std::vector<TVantoFormBehaviour*> forms;
  return forms;
}

TVantoFormBehaviour::TWorkAreaProvider& workAreaProvider() {
  static TVantoFormBehaviour::TWorkAreaProvider provider;
  return provider;
}

QRect workAreaOf(const QWidget* form) {
  if (const auto& provider = workAreaProvider()) return provider(form);
  const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void connectSessionManagerOnce() {
  static bool connected = false;
  // Without an application object the flag stays unset and a later form tries again; a second
  // connection would put the query to the user twice.
  if (connected || !qApp) return;
  connected = true;
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
    const bool interactive = manager.allowsInteraction();
    const bool agreed = TVantoFormBehaviour::AnswerEndSessionQuery(interactive);
    if (interactive) manager.release();
    if (!agreed) manager.cancel();
  });
}

bool isKeyOrPointerInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

}  // namespace

TVantoFormBehaviour::TVantoFormBehaviour(QWidget* form, std::function<bool()> closeQuery,
                                         std::function<void(QObject*)> showHelp)
    : QObject(form), form_(form), closeQuery_(std::move(closeQuery)), showHelp_(std::move(showHelp)) {
  // A failed lock is only logged; the form is set up all the same.
  if (!platform::ProgramInstanceLock::acquire()) {
    DebugLog(QStringLiteral("The program's lock file %1 could not be locked")
                 .arg(platform::ProgramInstanceLock::filePath()));
  }
  liveForms().push_back(this);
  connectSessionManagerOnce();
  qApp->installEventFilter(this);
  installHotKeys();
  InstallHelpKeyForOtherWindows();
}

TVantoFormBehaviour::~TVantoFormBehaviour() { std::erase(liveForms(), this); }

void TVantoFormBehaviour::installHotKeys() {
  // The shortcuts belong to the form, but the connections end with this object, which goes before
  // the form does.
  auto* debugMode = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D), form_);
  connect(debugMode, &QShortcut::activated, this, [] {
    DebugMode = true;
    DebugLog(QStringLiteral("DEBUGMODE ACTIVATED"));
  });
  auto* testException = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E), form_);
  connect(testException, &QShortcut::activated, this, guarded([] {
            throw EVantoTestException(QStringLiteral("This is a test Exception of ") + platform::applicationTitle() +
                                      QStringLiteral("!"));
          }));
}

void TVantoFormBehaviour::SetWorkAreaProvider(TWorkAreaProvider provider) { workAreaProvider() = std::move(provider); }

bool TVantoFormBehaviour::isMainForm() const { return TApplicationState::MainForm() == form_; }

// Built from the object name, so two forms with the same one share a stored placement.
QString TVantoFormBehaviour::placementValueName() const {
  return form_->objectName() + QStringLiteral("WindowPlacement");
}

void TVantoFormBehaviour::beforeShow() {
  // A form shown again after closing must do its closing work again.
  closeDone_ = false;
  if (borderStyle == bsDialog) {
    // A size set explicitly is kept, otherwise the layout decides; either way it grows to the
    // minimum hint: 300x200 with a hint of 320x180 becomes 320x200.
    if (!form_->testAttribute(Qt::WA_Resized)) form_->adjustSize();
    form_->setFixedSize(form_->size().expandedTo(form_->minimumSizeHint()));
    return;
  }
  // restoreWindowPlacement answers true for a form that is not sizeable, so only a sizeable main
  // form without a readable placement is maximised on a small work area.
  if (!restoreWindowPlacement() && isMainForm() && IsSmallWorkArea(workAreaOf(form_))) maximize();
}

bool TVantoFormBehaviour::mayClose() {
  // The agreement is used up here, so a later close asks again.
  if (endSessionAgreed_) {
    endSessionAgreed_ = false;
    return true;
  }
  return closeQuery_();
}

void TVantoFormBehaviour::closed() {
  if (closeDone_) return;
  closeDone_ = true;
  if (storePlacement && borderStyle != bsDialog) saveWindowPlacement();
  if (isMainForm()) TEurekaUtils::TurnOffEurekaLog();
}

bool TVantoFormBehaviour::saveWindowPlacement() {
  if (!isSizeable()) return false;
  TWindowPlacement placement;
  placement.maximized = form_->isMaximized();
  // While maximised, geometry() would give the maximised size; the normal one is what the form
  // returns to.
  placement.normalGeometry = placement.maximized ? form_->normalGeometry() : form_->geometry();
  try {
    TVantoRegIniFile registry(platform::RegRoot::CurrentUser, platform::programRegistryKey());
    registry.WriteBinaryData(QString(), placementValueName(), placement.encode());
    return true;
  } catch (const std::exception& e) {
    WriteEventLog(QStringLiteral("The window placement of %1 was not saved: %2")
                      .arg(form_->objectName(), QString::fromUtf8(e.what())),
                  platform::EVENTLOG_WARNING_TYPE, 0);
    return false;
  }
}

bool TVantoFormBehaviour::restoreWindowPlacement() {
  if (!isSizeable()) return true;
  std::optional<TWindowPlacement> placement;
  try {
    const TVantoRegIniFile registry(platform::RegRoot::CurrentUser, platform::programRegistryKey());
    if (const std::optional<QByteArray> bytes = registry.ReadBinaryData(QString(), placementValueName())) {
      placement = TWindowPlacement::decode(*bytes);
    }
  } catch (const std::exception& e) {
    WriteEventLog(QStringLiteral("The window placement of %1 was not read: %2")
                      .arg(form_->objectName(), QString::fromUtf8(e.what())),
                  platform::EVENTLOG_WARNING_TYPE, 0);
  }
  if (!placement) return false;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->geometry();
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary screen the stored rectangle itself serves as the work area.
  const QRect primaryWorkArea = primary ? primary->availableGeometry() : placement->normalGeometry;
  // The window states are cleared first and maximising comes last, so that the stored rectangle is
  // applied to a normal window and remains the size to return to.
  Qt::WindowStates state = form_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  form_->setWindowState(state);
  form_->setGeometry(FitOnScreens(placement->normalGeometry, screens, primaryWorkArea));
  if (placement->maximized) form_->setWindowState(state | Qt::WindowMaximized);
  return true;
}

void TVantoFormBehaviour::maximize() { form_->setWindowState(form_->windowState() | Qt::WindowMaximized); }

bool TVantoFormBehaviour::answerEndSessionQuery() {
  endSessionAgreed_ = closeQuery_();
  return endSessionAgreed_;
}

bool TVantoFormBehaviour::AnswerEndSessionQuery(bool allowsInteraction) {
  // Without interaction no question can be put, so the shut-down is agreed to and no form records
  // an agreement.
  if (!allowsInteraction) return true;
  const std::vector<TVantoFormBehaviour*> forms = liveForms();
  for (TVantoFormBehaviour* form : forms) {
    if (!form->form_->isWindow() || !form->form_->isVisible()) continue;
    if (!form->answerEndSessionQuery()) {
      // Nobody tells the program that the shut-down was called off: no form
      // keeps an agreement that would skip the question of a later close.
      for (TVantoFormBehaviour* other : forms) other->endSessionAgreed_ = false;
      return false;
    }
  }
  return true;
}

bool TVantoFormBehaviour::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::InputMethod && watched->isWidgetType()) {
    auto* receiver = static_cast<QWidget*>(watched);
    const QString committed = static_cast<QInputMethodEvent*>(event)->commitString();
    // An event the widget ignored travels on to its parents; seen once.
    const bool passedOnToParent = event == lastInputEvent_ && lastInputReceiver_ &&
                                  receiver != lastInputReceiver_ && receiver->isAncestorOf(lastInputReceiver_);
    lastInputEvent_ = event;
    lastInputReceiver_ = receiver;
    // The filter also sees the input of other windows, so the window is compared; a composition
    // still in progress commits no text and is skipped.
    if (!passedOnToParent && receiver->window() == form_ && !committed.isEmpty()) {
      for (const TTextPreviewHandler& handler : textPreviewHandlers_) handler(receiver, committed);
    }
    return false;
  }
  if (!isKeyOrPointerInput(event->type()) || !watched->isWidgetType()) return false;
  auto* receiver = static_cast<QWidget*>(watched);
  if (receiver->window() != form_) return false;
  // Input after an agreement means the session went on, so the next close asks again.
  endSessionAgreed_ = false;
  if (event->type() != QEvent::KeyPress) return false;
  return previewKey(receiver, static_cast<QKeyEvent*>(event));
}

bool TVantoFormBehaviour::previewKey(QWidget* receiver, QKeyEvent* event) {
  // A key event can be created at the address of an earlier one, so the timestamp is compared too.
  // The event counts as passed on only when the new receiver is an ancestor of the last: a key
  // ignored by an edit field and then sent to its panel is skipped at the panel.
  const bool passedOnToParent = event == lastKeyEvent_ && event->timestamp() == lastKeyTimestamp_ &&
                                lastKeyReceiver_ && receiver != lastKeyReceiver_ &&
                                receiver->isAncestorOf(lastKeyReceiver_);
  lastKeyEvent_ = event;
  lastKeyTimestamp_ = event->timestamp();
  lastKeyReceiver_ = receiver;
  if (passedOnToParent) return false;
  // Text handlers run first, so they see the text even of a key that a key handler swallows below.
  if (!event->text().isEmpty()) {
    for (const TTextPreviewHandler& handler : textPreviewHandlers_) handler(receiver, event->text());
  }
  // The first handler that returns true ends the round: later handlers, F1 help and the widget do
  // not get the key.
  for (const TKeyPreviewHandler& handler : keyPreviewHandlers_) {
    if (handler(event)) return true;
  }
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // An action bound to F1 took the key as its shortcut before it got here.
    showHelp_(receiver);
    return true;
  }
  return false;
}
