#pragma once
// What every form of the program does, whatever its Qt base: the placement
// kept in the registry, the small-screen start, key preview, the hot keys,
// F1 help and the answer to the session manager's shut-down query.
// TVantoFormBase (VantoForm.h) owns one and calls it from its events.

#include "common/forms/FormBorderStyle.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

class TVantoFormBehaviour : public QObject {
  Q_OBJECT

 public:
  // A key handler sees a key before the form's widgets; true swallows it.
  using TKeyPreviewHandler = std::function<bool(QKeyEvent*)>;
  // Sees the text that arrives in one of the form's widgets: the text of
  // every key that carries some, once per key, and every input method's
  // committed text. It cannot swallow anything.
  using TTextPreviewHandler = std::function<void(QWidget* receiver, const QString& text)>;
  using TWorkAreaProvider = std::function<QRect(const QWidget* form)>;

  TVantoFormBehaviour(QWidget* form, std::function<bool()> closeQuery, std::function<void(QObject*)> showHelp);
  ~TVantoFormBehaviour() override;

  TFormBorderStyle borderStyle = bsSizeable;
  bool storePlacement = true;

  void addKeyPreviewHandler(TKeyPreviewHandler handler) { keyPreviewHandlers_.push_back(std::move(handler)); }
  void addTextPreviewHandler(TTextPreviewHandler handler) { textPreviewHandlers_.push_back(std::move(handler)); }

  // Before the form becomes visible: the stored placement, or on a small
  // screen the maximised main window; a bsDialog form gets a fixed size.
  void beforeShow();
  // Whether the form may close now: an agreement given to the shut-down
  // query serves once, else the form's CloseQuery decides.
  bool mayClose();
  // After the form closed; does its work once per close.
  void closed();

  // The form's placement under "<objectName>WindowPlacement" below the
  // program's registry key. Registry failures go to the event log.
  bool saveWindowPlacement();
  bool restoreWindowPlacement();
  void maximize();

  // Asks the form's CloseQuery for the shut-down; an agreement is kept for
  // the close that follows until the next user input in the form.
  bool answerEndSessionQuery();
  // The shut-down query put to every visible top-level form in turn, up to
  // the first refusal; false when one refused (the shut-down is cancelled).
  static bool AnswerEndSessionQuery(bool allowsInteraction);

  // The work area a form's start-up size is judged by: that of its screen
  // unless one is installed (an empty function restores it).
  static void SetWorkAreaProvider(TWorkAreaProvider provider);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isSizeable() const { return borderStyle == bsSizeable || borderStyle == bsSizeToolWin; }
  bool isMainForm() const;
  QString placementValueName() const;
  bool previewKey(QWidget* receiver, QKeyEvent* event);
  void installHotKeys();

  QWidget* form_;
  std::function<bool()> closeQuery_;
  std::function<void(QObject*)> showHelp_;
  std::vector<TKeyPreviewHandler> keyPreviewHandlers_;
  std::vector<TTextPreviewHandler> textPreviewHandlers_;
  bool endSessionAgreed_ = false;
  bool closeDone_ = false;
  // A key event ignored by its widget travels on to the widget's parents;
  // the preview sees it once.
  const QEvent* lastKeyEvent_ = nullptr;
  QPointer<QWidget> lastKeyReceiver_;
  quint64 lastKeyTimestamp_ = 0;
  const QEvent* lastInputEvent_ = nullptr;
  QPointer<QWidget> lastInputReceiver_;
};
