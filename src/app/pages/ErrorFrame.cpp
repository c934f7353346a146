/*
 * Presents a captured exception as a page. The constructor styles the header and fills the texts,
 * taking the message from ErrorText, which rethrows the exception to learn its class.
 */
#include "app/pages/ErrorFrame.h"

#include "common/support/Exceptions.h"
#include "platform/CallStack.h"
#include "ui_ErrorFrame.h"

#include <QStyle>

#include <typeinfo>

TAppErrorFrame::TAppErrorFrame(std::exception_ptr pError, QWidget* pParent)
    : TBaseFrame(pParent), ui_(std::make_unique<Ui::TAppErrorFrame>()) {
  ui_->setupUi(this);
  ui_->HeaderPanel->SetGradientColor1(Qt::white);
  ui_->HeaderPanel->SetGradientColor2(QColor(0xd6, 0xdf, 0xea));
  ui_->HeaderPanel->SetDirection(TVantoPanel::gdVertical);
  ui_->ErrorIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  QFont captionFont = ui_->ErrorCaption->font();
  captionFont.setBold(true);
  captionFont.setPointSizeF(captionFont.pointSizeF() * 1.5);
  ui_->ErrorCaption->setFont(captionFont);
  // A copy is needed because replace works in place and the constant must stay unchanged.
  QString hint = kTextStartErrorHint;
  ui_->ErrorHint->setText(hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Plain text keeps markup characters in a message, such as "<b>", visible as typed.
  ui_->errormessage->setTextFormat(Qt::PlainText);
  ui_->errormessage->setText(ErrorText(pError).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TAppErrorFrame::~TAppErrorFrame() = default;

QString TAppErrorFrame::ErrorText(std::exception_ptr pError) {
  QString className;
  QString message;
  try {
    if (pError) std::rethrow_exception(pError);
  } catch (const Exception& e) {
    className = QString::fromLatin1(e.ClassName());
    message = e.Message();
  } catch (const std::exception& e) {
    // typeid on the reference yields the thrown type, so a std::runtime_error is not reported as
    // std::exception.
    className = platform::callstack::demangle(typeid(e).name());
    message = QString::fromUtf8(e.what());
  } catch (...) {
  }
  // Reached with an empty name for a null pointer or for a thrown value of another type, such as
  // an int.
  if (className.isEmpty()) return QStringLiteral("Unknown last exception class name!");
  return QStringLiteral("Exception Class : ") + className + QStringLiteral("\r\nException Message : ") + message;
}
