#pragma once
// The exception classes of the program. `Exception` is the base of every
// exception the program raises on purpose: it carries a message text.

#include "platform/WinError.h"

#include <QString>

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const { return message_; }
  // The class name as a crash report or a log names it.
  virtual const char* ClassName() const { return "Exception"; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

#define ZAHLORA_EXCEPTION_CLASS(Name, Base)                        \
  class Name : public Base {                                       \
   public:                                                         \
    using Base::Base;                                              \
    const char* ClassName() const override { return #Name; }       \
  }

// An operating-system error with its Windows code.
class EOSError : public Exception {
 public:
  EOSError(QString message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }
  const char* ClassName() const override { return "EOSError"; }

 private:
  int errorCode_;
};

ZAHLORA_EXCEPTION_CLASS(EOutOfMemory, Exception);
ZAHLORA_EXCEPTION_CLASS(EVantoException, Exception);
ZAHLORA_EXCEPTION_CLASS(EUnknownTypeException, Exception);
ZAHLORA_EXCEPTION_CLASS(EInvalidParmeterException, Exception);  // spelled as the program names it
ZAHLORA_EXCEPTION_CLASS(EVantoTestException, Exception);
// An operation called without what it needs.
ZAHLORA_EXCEPTION_CLASS(EInvalidOperation, Exception);
// A text that is no value of the type asked for.
ZAHLORA_EXCEPTION_CLASS(EConvertError, Exception);
// A print job that could not be printed.
ZAHLORA_EXCEPTION_CLASS(EPrinter, Exception);

// A registry change that failed; ErrorCode is the registry's Windows code.
class ERegistryException : public EOSError {
 public:
  using EOSError::EOSError;
  const char* ClassName() const override { return "ERegistryException"; }
};

// A Windows error raised by the common library: its message is the system's
// text for the code, or a text that names what the code is about.
class EVantoOSError : public EOSError {
 public:
  explicit EVantoOSError(int errorCode) : EOSError(platform::GetSystemErrorText(errorCode), errorCode) {}
  EVantoOSError(int errorCode, const QString& message) : EOSError(message, errorCode) {}
  const char* ClassName() const override { return "EVantoOSError"; }
};
