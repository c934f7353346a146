#pragma once
// The page the main window shows instead of its views when the interactive
// start failed: a header, a hint to restart, and the class and message of
// the exception that stopped the start.

#include "app/pages/ActionManager.h"
#include "app/pages/BaseFrameU.h"

#include <QString>

#include <exception>
#include <memory>

namespace Ui {
class TAppErrorFrame;
}

inline const QString kTextStartErrorHint = QStringLiteral(
    "An error occurred while starting. Please close the application and try to restart.\r\nIf this problem "
    "persists please contact our support");

class TAppErrorFrame : public TBaseFrame {
  Q_OBJECT

 public:
  // pError is the exception that stopped the start, as the main window
  // caught it: an exception caught later while cleaning up would name the
  // wrong cause.
  explicit TAppErrorFrame(std::exception_ptr pError, QWidget* pParent = nullptr);
  ~TAppErrorFrame() override;

  // "Exception Class : <class>\r\nException Message : <message>", as the
  // crash reporter names an exception without its call stack.
  static QString ErrorText(std::exception_ptr pError);

  Ui::TAppErrorFrame* ui() const { return ui_.get(); }

 private:
  std::unique_ptr<Ui::TAppErrorFrame> ui_;
};
