#pragma once
// The progress window of a long operation on the user-interface thread.
//
// TProgressDialog shows a progress panel in a small stay-on-top window of its
// own, but only when the operation is still running, and at most half done,
// when Delay milliseconds have passed since Show; an operation that ends sooner
// never shows a window. The operation polls IsCancelled between its items.
//
// From Show to Close the user cannot reach the program's other windows: until
// the window appears the panel's redraws handle every pending event except user
// input, which waits in the queue until the run is over; once it appears the
// window is application-modal and only its Cancel button answers. Escape and
// the window manager's close button count as Cancel, and the window closes only
// through Close. With NOGUI, or while the main window is not visible, the
// window is never shown.

#include "common/controls/ProgressIndicator.h"
#include "common/controls/ProgressPanel.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QPushButton;

class TVantoProgressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVantoProgressForm(QWidget* parent = nullptr);

  // Shows the window without waiting and returns 0 at once, so that the
  // caller's loop goes on; the application's other windows take no input
  // until the window closes.
  int ShowModal();
  // Closes the window; nothing else does.
  void DoClose();

 signals:
  // Escape or the window manager's close button.
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool closing_ = false;
};

class TProgressDialog : public QObject, public IProgressIndicator {
  Q_OBJECT
  Q_PROPERTY(int WindowLeft READ WindowLeft WRITE SetWindowLeft)
  Q_PROPERTY(int WindowTop READ WindowTop WRITE SetWindowTop)
  Q_PROPERTY(QString CaptionForm READ CaptionForm WRITE SetCaptionForm)
  Q_PROPERTY(TPosition FormPosition READ FormPosition WRITE SetFormPosition)
  Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
  Q_PROPERTY(bool ShowModal READ ShowModal WRITE SetShowModal)
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int Step READ Step WRITE SetStep)
  Q_PROPERTY(QString CaptionLeft READ CaptionLeft WRITE SetCaptionLeft)
  Q_PROPERTY(QString CaptionDone READ CaptionDone WRITE SetCaptionDone)
  Q_PROPERTY(QString CaptionTimeLeft READ CaptionTimeLeft WRITE SetCaptionTimeLeft)
  Q_PROPERTY(QString CaptionTimeNeeded READ CaptionTimeNeeded WRITE SetCaptionTimeNeeded)
  Q_PROPERTY(QString CaptionFrame READ CaptionFrame WRITE SetCaptionFrame)
  Q_PROPERTY(unsigned RefreshRate READ RefreshRate WRITE SetRefreshRate)
  Q_PROPERTY(QString CancelCaption READ CancelCaption WRITE SetCancelCaption)
  Q_PROPERTY(QString CaptionCancel READ CancelCaption WRITE SetCancelCaption)
  Q_PROPERTY(int Delay READ Delay WRITE SetDelay)

 public:
  // Where the window appears: at WindowLeft/WindowTop, in the middle of the
  // screen, or in the middle of the main window.
  enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };
  Q_ENUM(TPosition)
  enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
  Q_ENUM(TFormBorderStyle)

  explicit TProgressDialog(QObject* parent = nullptr);
  ~TProgressDialog() override;

  int WindowLeft() const { return windowLeft_; }
  void SetWindowLeft(int value) { windowLeft_ = value; }
  int WindowTop() const { return windowTop_; }
  void SetWindowTop(int value) { windowTop_ = value; }
  QString CaptionForm() const { return captionForm_; }
  void SetCaptionForm(const QString& value);
  TPosition FormPosition() const { return formPosition_; }
  void SetFormPosition(TPosition value) { formPosition_ = value; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  // The inner border of the window; the window grows by it at the top and
  // the bottom, so the panel keeps its height.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  bool ShowModal() const { return showModal_; }
  void SetShowModal(bool value) { showModal_ = value; }
  int Max() const { return panel_->Max(); }
  // Raises Exception with the panel's message followed by "(" value ")".
  void SetMax(int value) override;
  int Min() const { return panel_->Min(); }
  void SetMin(int value) { panel_->SetMin(value); }
  int Position() const { return panel_->Position(); }
  void SetPosition(int value) { panel_->SetPosition(value); }
  // Used only by the panel's own StepIt; the dialog's StepIt steps by 1.
  int Step() const { return panel_->Step(); }
  void SetStep(int value) { panel_->SetStep(value); }
  QString CaptionLeft() const { return panel_->CaptionLeft(); }
  void SetCaptionLeft(const QString& value) { panel_->SetCaptionLeft(value); }
  QString CaptionDone() const { return panel_->CaptionDone(); }
  void SetCaptionDone(const QString& value) { panel_->SetCaptionDone(value); }
  QString CaptionTimeLeft() const { return panel_->CaptionTimeLeft(); }
  void SetCaptionTimeLeft(const QString& value) { panel_->SetCaptionTimeLeft(value); }
  QString CaptionTimeNeeded() const { return panel_->CaptionTimeNeeded(); }
  void SetCaptionTimeNeeded(const QString& value) { panel_->SetCaptionTimeNeeded(value); }
  QString CaptionFrame() const { return panel_->title(); }
  void SetCaptionFrame(const QString& value) { panel_->setTitle(value); }
  unsigned RefreshRate() const { return panel_->RefreshRate(); }
  void SetRefreshRate(unsigned value) { panel_->SetRefreshRate(value); }
  QString CancelCaption() const { return cancelCaption_; }
  void SetCancelCaption(const QString& value);
  // Milliseconds after Show before the window may appear.
  int Delay() const { return delay_; }
  void SetDelay(int value);

  void Start() { panel_->Start(); }

  // IProgressIndicator
  int GetMax() const override { return Max(); }
  void SetCaption(const QString& caption) override { SetCaptionForm(caption); }
  void StepIt() override { StepBy(1); }
  void StepBy(int value) override { panel_->StepBy(value); }
  // Begins a run: resets the cancelled flag and the position, starts the
  // clock and the delay; the window is not shown yet.
  void Show() override;
  // Ends the run and closes the window, if it shows.
  void Close() override;
  // Whether the user cancelled since the last Show.
  bool IsCancelled() const override { return cancelled_; }

  TProgressPanel* Panel() const { return panel_; }
  // The window, once the first Show created it.
  TVantoProgressForm* Form() const { return form_; }

  // The end of the delay: shows the window when the run is still going on and
  // at most half done (or complete but not closed), and a window may show.
  void DelayElapsed();

 private:
  void createForm();
  void applyBorder();
  void placeForm();
  void cancel();

  int windowLeft_ = 0;
  int windowTop_ = 0;
  QString captionForm_ = QStringLiteral("Progress");
  TPosition formPosition_ = poMainFormCenter;
  TFormBorderStyle borderStyle_ = bsDialog;
  int borderWidth_ = 2;
  bool showModal_ = true;
  QString cancelCaption_ = QStringLiteral("Cancel");
  int delay_ = 1000;

  TProgressPanel* panel_;  // the form's child once the form exists
  QPointer<TVantoProgressForm> form_;
  QPushButton* cancelButton_ = nullptr;
  QTimer timer_;
  bool cancelled_ = false;
  bool closed_ = true;
};
