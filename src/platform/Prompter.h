#pragma once
// Every question or notice the program puts on the screen goes through one
// Prompter. The program uses the QMessageBox-based prompter; tests install a
// ScriptedPrompter that answers from a script and fails the test on a
// question nobody expected, so no test ever blocks on a modal dialog.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

enum class PromptIcon { None, Information, Warning, Error, Question };

enum class PromptButton { Ok, Cancel, Yes, No, Abort, Retry, Ignore, Close, All, YesToAll, NoToAll, Help };

// One question or notice. A text that is empty is not shown.
struct Prompt {
  QString title;        // window title; empty: the application title
  QString instruction;  // the main, emphasised line
  QString content;      // the explaining text below it
  QString details;      // long text shown on request (a report)
  PromptIcon icon = PromptIcon::None;
  QList<PromptButton> buttons;  // in the order given; none at all: one OK button
  QStringList customButtons;    // extra buttons with their own captions, after `buttons`
  // The button that Enter presses: a standard button or the index of a custom
  // button; neither set: the dialog's own choice.
  std::optional<PromptButton> defaultButton;
  int defaultCustomButton = -1;
  QString verificationText;  // a check box below the text when not empty
  bool verificationChecked = false;
  bool allowCancel = true;  // Escape and the window's close button answer Cancel
  QPointer<QWidget> owner;  // the window the dialog belongs to; null: none

  // All texts of the prompt in one string, for matching and messages.
  QString describe() const;
};

struct PromptReply {
  PromptButton button = PromptButton::Cancel;  // meaningful when customButton < 0
  int customButton = -1;                       // index into Prompt::customButtons
  bool verificationChecked = false;

  static PromptReply standard(PromptButton b, bool checked = false) { return {b, -1, checked}; }
  static PromptReply custom(int index, bool checked = false) { return {PromptButton::Cancel, index, checked}; }
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the prompt modally and returns what the user chose. Only on the
  // user-interface thread.
  virtual PromptReply ask(const Prompt& prompt) = 0;

  // The prompter in use: the QMessageBox prompter unless one was installed.
  static Prompter& current();
  // Installs `prompter` (not owned) and returns the one installed before it;
  // nullptr returns to the QMessageBox prompter.
  static Prompter* install(Prompter* prompter);
};

// Asks with a QMessageBox.
class MessageBoxPrompter final : public Prompter {
 public:
  PromptReply ask(const Prompt& prompt) override;
};

// A prompter for tests. Each expected question is matched, in order, by a text
// it must contain and answered with a scripted reply. A question that was not
// expected (or does not contain its text) is reported through the failure
// reporter and answered with Cancel (or the first button when there is no
// Cancel); expectations never asked are reported when the prompter is
// destroyed. In a GoogleTest test pass
//   [](const QString& m) { ADD_FAILURE() << m.toStdString(); }
// as reporter; without one, the message goes to standard error and the
// process aborts, which fails the test that asked.
class ScriptedPrompter final : public Prompter {
 public:
  using FailureReporter = std::function<void(const QString& message)>;

  // Installs itself as the current prompter until destroyed.
  explicit ScriptedPrompter(FailureReporter reporter = {});
  ~ScriptedPrompter() override;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  // The next question must contain `text` (in any of its texts; empty: any
  // question) and is answered with `reply`.
  ScriptedPrompter& expect(const QString& text, PromptReply reply);
  ScriptedPrompter& expect(const QString& text, PromptButton button) {
    return expect(text, PromptReply::standard(button));
  }

  PromptReply ask(const Prompt& prompt) override;

  // Every question asked so far, expected or not.
  const QList<Prompt>& asked() const { return asked_; }
  int pending() const { return static_cast<int>(script_.size()); }

 private:
  struct Expectation {
    QString text;
    PromptReply reply;
  };
  void fail(const QString& message);

  FailureReporter reporter_;
  QList<Expectation> script_;
  QList<Prompt> asked_;
  Prompter* previous_ = nullptr;
};

}  // namespace platform
