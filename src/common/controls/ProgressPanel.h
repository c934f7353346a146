#pragma once
// A group box that shows how far a long operation has come: a progress bar,
// the items left and done, and the time left and the time needed so far.
// Every redraw lets the application handle its pending events, so the window
// stays alive while the operation's loop runs on the user-interface thread;
// redraws are limited to one per RefreshRate milliseconds, except that
// reaching Max always redraws. Times come from the program's clock.

#include "common/controls/ProgressIndicator.h"

#include <QGroupBox>

class QLabel;
class QProgressBar;
class TMarqueeProgressBar;
class TProgressDialog;

class TProgressPanel : public QGroupBox, public IProgressIndicator {
  Q_OBJECT
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Step READ Step WRITE SetStep)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(QString CaptionLeft READ CaptionLeft WRITE SetCaptionLeft)
  Q_PROPERTY(QString CaptionDone READ CaptionDone WRITE SetCaptionDone)
  Q_PROPERTY(QString CaptionTimeLeft READ CaptionTimeLeft WRITE SetCaptionTimeLeft)
  Q_PROPERTY(QString CaptionTimeNeeded READ CaptionTimeNeeded WRITE SetCaptionTimeNeeded)
  Q_PROPERTY(unsigned RefreshRate READ RefreshRate WRITE SetRefreshRate)
  Q_PROPERTY(TValueAlign ValueAlign READ ValueAlign WRITE SetValueAlign)
  Q_PROPERTY(bool Wait READ Wait WRITE SetWait)
  Q_PROPERTY(bool AlwaysWait READ AlwaysWait WRITE SetAlwaysWait)
  Q_PROPERTY(bool ShowHoursIfRequired READ ShowHoursIfRequired WRITE SetShowHoursIfRequired)

 public:
  enum TValueAlign { vaLeft, vaRight };
  Q_ENUM(TValueAlign)

  explicit TProgressPanel(QWidget* parent = nullptr);

  int Max() const { return max_; }
  // Raises EInvalidOperation when Max would lie below Min (and Min above Max).
  void SetMax(int value) override;
  int Min() const { return min_; }
  void SetMin(int value);
  int Step() const { return step_; }
  void SetStep(int value) { step_ = value; }
  int Position() const { return position_; }
  // A value outside Min..Max is ignored.
  void SetPosition(int value);
  QString CaptionLeft() const;
  void SetCaptionLeft(const QString& value);
  QString CaptionDone() const;
  void SetCaptionDone(const QString& value);
  QString CaptionTimeLeft() const;
  void SetCaptionTimeLeft(const QString& value);
  QString CaptionTimeNeeded() const;
  void SetCaptionTimeNeeded(const QString& value);
  // The least time between two redraws, in milliseconds.
  unsigned RefreshRate() const { return refreshRate_; }
  void SetRefreshRate(unsigned value) { refreshRate_ = value; }
  TValueAlign ValueAlign() const { return valueAlign_; }
  void SetValueAlign(TValueAlign value);
  // Shows the busy bar in place of the progress bar.
  bool Wait() const { return wait_; }
  void SetWait(bool value);
  // Keeps the busy bar while stepping.
  bool AlwaysWait() const { return alwaysWait_; }
  void SetAlwaysWait(bool value) { alwaysWait_ = value; }
  // Times of an hour and more show as "hh:nn:ss" rather than "nn:ss".
  bool ShowHoursIfRequired() const { return showHoursIfRequired_; }
  void SetShowHoursIfRequired(bool value) { showHoursIfRequired_ = value; }

  // Starts the clock of the run.
  void Start();
  bool Started() const { return started_; }

  // IProgressIndicator
  int GetMax() const override { return max_; }
  void SetCaption(const QString& caption) override { setTitle(caption); }
  void StepIt() override { StepBy(step_); }
  // Starts the run if needed; a step beyond Max raises Max.
  void StepBy(int value) override;
  void Show() override { setVisible(true); }
  void Close() override { setVisible(false); }
  bool IsCancelled() const override { return false; }

 private:
  friend class TProgressDialog;

  void redraw();
  void showItemFigures();
  void showTimeFigures(qint64 now);
  void applyRange();
  void applyValueAlign();
  QString formatTime(qint64 milliseconds) const;
  void processPendingEvents();

  int max_ = 0;
  int min_ = 0;
  int step_ = 1;
  int position_ = 0;
  unsigned refreshRate_ = 400;
  TValueAlign valueAlign_ = vaLeft;
  bool wait_ = false;
  bool alwaysWait_ = false;
  bool showHoursIfRequired_ = true;
  bool started_ = false;
  qint64 startTime_ = 0;    // the clock's tick, in milliseconds
  qint64 lastRedraw_ = 0;   // the clock's tick, in milliseconds
  // Input may reach the program only while the owning dialog's window shows;
  // otherwise a redraw handles every pending event except user input.
  bool userInputAllowed_ = false;

  QProgressBar* bar_;
  TMarqueeProgressBar* marquee_;
  QLabel* captionLeft_;
  QLabel* captionDone_;
  QLabel* captionTimeLeft_;
  QLabel* captionTimeNeeded_;
  QLabel* valueLeft_;
  QLabel* valueDone_;
  QLabel* valueTimeLeft_;
  QLabel* valueTimeNeeded_;
};
