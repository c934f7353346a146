/*
 * Shows a progress window with a Cancel button only when an operation outlasts a delay. Show
 * builds the hidden window on first use, resets the panel and starts the timer; DelayElapsed
 * decides whether the window appears, and Close stops the timer and hides it. The Cancel button,
 * the title bar's close button and Escape all lead to cancel, which sets a flag and leaves the
 * window up until Close is called.
 */
#include "common/controls/ProgressDialog.h"

#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>

namespace {

// The window's size before the inner border is added to its height.
constexpr int kFormWidth = 320;
constexpr int kFormHeight = 135;

// A window may appear only where the user sees the program: not with NOGUI,
// and only over a visible main window.
bool mayShowWindow() {
  if (IsNoGuiMode() || !TApplicationState::ShowMainForm()) return false;
  const QWidget* main = TApplicationState::MainForm();
  return main && main->isVisible();
}

}  // namespace

// ---------------------------------------------------------------- window

TVantoProgressForm::TVantoProgressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VantoProgressForm"));
}

int TVantoProgressForm::ShowModal() {
  // show() returns at once, unlike exec(), so the operation can go on while the other windows are
  // blocked. The 0 carries no result.
  setWindowModality(Qt::ApplicationModal);
  show();
  return 0;
}

void TVantoProgressForm::DoClose() {
  // Tells the program's own close from the user's; without the flag closeEvent would refuse it.
  closing_ = true;
  close();
  closing_ = false;
}

void TVantoProgressForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QDialog::closeEvent(event);
    return;
  }
  // The operation is still running: the close button asks it to stop.
  event->ignore();
  emit CancelRequested();
}

// Escape arrives here without a close event. QDialog's closeEvent calls reject() as well, so
// closing_ has to be honoured in both places.
void TVantoProgressForm::reject() {
  if (closing_) {
    QDialog::reject();
    return;
  }
  emit CancelRequested();
}

// ---------------------------------------------------------------- dialog

TProgressDialog::TProgressDialog(QObject* parent) : QObject(parent), panel_(new TProgressPanel) {
  panel_->setTitle(QStringLiteral("Progress"));
  timer_.setSingleShot(true);
  timer_.setInterval(delay_);
  connect(&timer_, &QTimer::timeout, this, &TProgressDialog::DelayElapsed);
}

TProgressDialog::~TProgressDialog() {
  timer_.stop();
  // The panel becomes a child of the window in createForm; before the first Show it has no parent
  // and is deleted here.
  if (form_)
    delete form_.data();  // and the panel with it
  else
    delete panel_;
}

void TProgressDialog::SetCaptionForm(const QString& value) {
  captionForm_ = value;
  if (form_) form_->setWindowTitle(value);
}

void TProgressDialog::SetBorderStyle(TFormBorderStyle value) {
  borderStyle_ = value;
  if (form_) applyBorder();
}

void TProgressDialog::SetBorderWidth(int value) {
  borderWidth_ = std::max(value, 0);
  if (form_) applyBorder();
}

void TProgressDialog::SetCancelCaption(const QString& value) {
  cancelCaption_ = value;
  if (cancelButton_) cancelButton_->setText(value);
}

void TProgressDialog::SetDelay(int value) {
  delay_ = std::max(value, 0);
  timer_.setInterval(delay_);
}

void TProgressDialog::SetMax(int value) {
  try {
    panel_->SetMax(value);
  } catch (const Exception& error) {
    // Appends the refused value to the panel's message, for example "(-5)".
    throw Exception(error.Message() + QLatin1Char('(') + QString::number(value) + QLatin1Char(')'));
  }
}

void TProgressDialog::Show() {
  cancelled_ = false;
  closed_ = false;
  if (!form_) createForm();
  // A cancel in an earlier run left the button disabled.
  cancelButton_->setEnabled(true);
  panel_->SetPosition(0);
  timer_.start(delay_);
  panel_->Start();
}

void TProgressDialog::Close() {
  // From here on a late timeout or click does nothing, since DelayElapsed and cancel both test
  // this flag.
  closed_ = true;
  timer_.stop();
  panel_->userInputAllowed_ = false;
  if (form_ && form_->isVisible()) form_->DoClose();
}

void TProgressDialog::DelayElapsed() {
  timer_.stop();
  if (closed_ || !form_) return;
  // 64 bits keep the differences and the doubling from overflowing an int.
  const qint64 done = qint64(panel_->Position()) - panel_->Min();
  const qint64 total = qint64(panel_->Max()) - panel_->Min();
  // More than half done means the end is near: at 60 of 100, 120 > 100 and no window appears; at
  // 50 it does. The timer fires once, so the window then stays away for the rest of this run.
  if (2 * done > total && done < total) return;
  if (!mayShowWindow()) return;
  // Placed again because the main window may have moved since the form was created.
  placeForm();
  if (showModal_)
    form_->ShowModal();
  else
    form_->show();
  // The window is up: the Cancel button must now be able to answer.
  panel_->userInputAllowed_ = true;
}

void TProgressDialog::createForm() {
  form_ = new TVantoProgressForm;
  form_->setWindowTitle(captionForm_);
  form_->setWindowIcon(QApplication::windowIcon());

  cancelButton_ = new QPushButton(cancelCaption_);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  // Keeps Enter from pressing Cancel by way of the dialog's default button.
  cancelButton_->setAutoDefault(false);
  connect(cancelButton_, &QPushButton::clicked, this, &TProgressDialog::cancel);
  connect(form_, &TVantoProgressForm::CancelRequested, this, &TProgressDialog::cancel);

  // The panel fills the window; the button lies on it, centred, 5 pixels
  // above the bottom.
  auto* layout = new QGridLayout(form_);
  // Adding the panel to the layout hands it to the window. The button row goes into the same cell,
  // and being added later it lies on top.
  layout->addWidget(panel_, 0, 0);
  auto* buttonRow = new QWidget(form_);
  auto* buttonLayout = new QHBoxLayout(buttonRow);
  buttonLayout->setContentsMargins(0, 0, 0, 5);
  buttonLayout->addWidget(cancelButton_);
  layout->addWidget(buttonRow, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
  panel_->show();
  // Sets the size first, because placeForm centres by the frame's size.
  applyBorder();
  placeForm();
}

void TProgressDialog::applyBorder() {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
  switch (borderStyle_) {
    case bsNone: flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint; break;
    case bsToolWindow:
    case bsSizeToolWin: flags |= Qt::Tool; break;
    default: flags |= Qt::Dialog; break;
  }
  // New flags hide a window; one that showed stays up.
  const bool visible = form_->isVisible();
  form_->setWindowFlags(flags);
  if (visible) form_->show();
  form_->layout()->setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
  // A border of 4 gives 320 x 143; the width stays as it is.
  const QSize size(kFormWidth, kFormHeight + 2 * borderWidth_);
  const bool sizeable = borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin;
  if (sizeable) {
    // Lifts the limits that an earlier setFixedSize left behind, which would otherwise hold the
    // window at its old size.
    form_->setMinimumSize(0, 0);
    form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form_->resize(size);
  } else {
    form_->setFixedSize(size);
  }
}

void TProgressDialog::placeForm() {
  // An empty area means no place found yet: the main window is tried first, then the primary
  // screen, then the stored position. poDesigned goes straight to the stored position.
  QRect area;
  if (formPosition_ == poMainFormCenter)
    if (const QWidget* main = TApplicationState::MainForm(); main && main->isVisible()) area = main->frameGeometry();
  if (formPosition_ != poDesigned && area.isEmpty())
    if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  if (area.isEmpty()) {
    form_->move(windowLeft_, windowTop_);
    return;
  }
  QRect frame = form_->frameGeometry();
  frame.moveCenter(area.center());
  form_->move(frame.topLeft());
}

void TProgressDialog::cancel() {
  if (closed_) return;
  // Only records the wish; the flag stays set until the next Show, and the disabled button shows
  // that the click was taken.
  cancelled_ = true;
  cancelButton_->setEnabled(false);
}
