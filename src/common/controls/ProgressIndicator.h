#pragma once
// What a long operation on the user-interface thread reports its progress to.
// The progress panel and the progress dialog implement it; the command line
// and the benchmarks use the null indicator, which shows nothing and is never
// cancelled. Objects are owned by whoever created them, never by a reference
// to this interface.

#include <QString>

#include <functional>
#include <memory>

class IProgressIndicator {
 public:
  virtual ~IProgressIndicator() = default;
  virtual int GetMax() const = 0;
  virtual void SetMax(int value) = 0;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void StepIt() = 0;
  virtual void StepBy(int value) = 0;
  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual bool IsCancelled() const = 0;
};

class NullProgressIndicator final : public IProgressIndicator {
 public:
  int GetMax() const override { return max_; }
  void SetMax(int value) override { max_ = value; }
  void SetCaption(const QString&) override {}
  void StepIt() override {}
  void StepBy(int) override {}
  void Show() override {}
  void Close() override {}
  bool IsCancelled() const override { return false; }

 private:
  int max_ = 0;
};

// Long operations get their indicator from here, so that the command line,
// tests and benchmarks can replace the window by something else.
using ProgressIndicatorFactory = std::function<std::unique_ptr<IProgressIndicator>()>;

// A new indicator from the installed factory, or else a progress dialog.
std::unique_ptr<IProgressIndicator> NewProgressIndicator();
// Installs `factory`; an empty one returns to the default.
void SetProgressIndicatorFactory(ProgressIndicatorFactory factory);
