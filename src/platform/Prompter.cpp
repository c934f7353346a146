/*
 * Shows prompts as message boxes or, while a ScriptedPrompter is installed, answers them from a
 * queue of expectations. Callers go through Prompter::current(), which reads one global pointer; a
 * ScriptedPrompter puts itself there when built and puts its predecessor back when destroyed. Both
 * prompters turn to escapeReply() when no button or script entry supplies the answer.
 */
#include "platform/Prompter.h"

#include "platform/ProgramInfo.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace platform {
namespace {

std::atomic<Prompter*> gInstalledPrompter{nullptr};

// These names go into describe(), where scripts match them, and are not translated.
QString buttonName(PromptButton b) {
  switch (b) {
    case PromptButton::Ok: return QStringLiteral("OK");
    case PromptButton::Cancel: return QStringLiteral("Cancel");
    case PromptButton::Yes: return QStringLiteral("Yes");
    case PromptButton::No: return QStringLiteral("No");
    case PromptButton::Abort: return QStringLiteral("Abort");
    case PromptButton::Retry: return QStringLiteral("Retry");
    case PromptButton::Ignore: return QStringLiteral("Ignore");
    case PromptButton::Close: return QStringLiteral("Close");
    case PromptButton::All: return QStringLiteral("All");
    case PromptButton::YesToAll: return QStringLiteral("Yes to all");
    case PromptButton::NoToAll: return QStringLiteral("No to all");
    case PromptButton::Help: return QStringLiteral("Help");
  }
  return {};
}

// NoButton for All tells MessageBoxPrompter::ask() to add a button of its own.
QMessageBox::StandardButton standardButton(PromptButton b) {
  switch (b) {
    case PromptButton::Ok: return QMessageBox::Ok;
    case PromptButton::Cancel: return QMessageBox::Cancel;
    case PromptButton::Yes: return QMessageBox::Yes;
    case PromptButton::No: return QMessageBox::No;
    case PromptButton::Abort: return QMessageBox::Abort;
    case PromptButton::Retry: return QMessageBox::Retry;
    case PromptButton::Ignore: return QMessageBox::Ignore;
    case PromptButton::Close: return QMessageBox::Close;
    case PromptButton::YesToAll: return QMessageBox::YesToAll;
    case PromptButton::NoToAll: return QMessageBox::NoToAll;
    case PromptButton::Help: return QMessageBox::Help;
    case PromptButton::All: break;  // Qt has no standard "All" button
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon messageBoxIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// The answer a dialog gives when it is closed without a choice: Cancel where
// offered, else the first standard button; OK for a notice without buttons.
PromptReply escapeReply(const Prompt& prompt) {
  // Cancel also stands when there are custom buttons alone, since none of them can be taken as the
  // harmless choice.
  PromptButton button = PromptButton::Cancel;
  if (prompt.buttons.isEmpty() && prompt.customButtons.isEmpty()) {
    button = PromptButton::Ok;
  } else if (!prompt.buttons.isEmpty() && !prompt.buttons.contains(PromptButton::Cancel)) {
    button = prompt.buttons.first();
  }
  return PromptReply::standard(button, prompt.verificationChecked);
}

}  // namespace

// Title "Save", content "Keep it?" and the buttons Yes and No give "Save | Keep it? | [Yes, No]".
// The details are left out, so ScriptedPrompter::ask() searches them separately.
QString Prompt::describe() const {
  QStringList parts;
  for (const QString& s : {title, instruction, content, verificationText}) {
    if (!s.isEmpty()) parts << s;
  }
  QStringList names;
  for (PromptButton b : buttons) names << buttonName(b);
  names << customButtons;
  if (!names.isEmpty()) parts << QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
  return parts.join(QStringLiteral(" | "));
}

Prompter& Prompter::current() {
  static MessageBoxPrompter messageBoxPrompter;
  // Pairs with the exchange in install(), so a prompter installed on another thread is seen fully
  // built.
  Prompter* p = gInstalledPrompter.load(std::memory_order_acquire);
  return p ? *p : messageBoxPrompter;
}

Prompter* Prompter::install(Prompter* prompter) { return gInstalledPrompter.exchange(prompter, std::memory_order_acq_rel); }

PromptReply MessageBoxPrompter::ask(const Prompt& prompt) {
  QMessageBox box(prompt.owner.data());
  box.setWindowTitle(prompt.title.isEmpty() ? applicationTitle() : prompt.title);
  if (!prompt.instruction.isEmpty()) {
    box.setText(prompt.instruction);
    box.setInformativeText(prompt.content);
  } else {
    box.setText(prompt.content);
  }
  if (!prompt.details.isEmpty()) box.setDetailedText(prompt.details);
  box.setIcon(messageBoxIcon(prompt.icon));
  // The program's messages are plain text, also where they quote a file name
  // or a server's reply: nothing in them is markup or a link.
  box.setTextFormat(Qt::PlainText);
  // Has to follow setInformativeText, which creates this label; without informative text there is
  // none to find.
  if (QLabel* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    informative->setTextFormat(Qt::PlainText);

  // Replies are looked up by the button's address, because custom buttons and "All" have no
  // standard code of their own to tell them apart.
  std::map<QAbstractButton*, PromptReply> replies;
  QList<PromptButton> buttons = prompt.buttons;
  if (buttons.isEmpty() && prompt.customButtons.isEmpty()) buttons << PromptButton::Ok;
  for (PromptButton b : buttons) {
    const QMessageBox::StandardButton sb = standardButton(b);
    QAbstractButton* button = sb != QMessageBox::NoButton
                                  ? static_cast<QAbstractButton*>(box.addButton(sb))
                                  : box.addButton(QObject::tr("&All"), QMessageBox::YesRole);
    replies[button] = PromptReply::standard(b);
    if (prompt.defaultButton == b) box.setDefaultButton(static_cast<QPushButton*>(button));
  }
  for (int i = 0; i < prompt.customButtons.size(); ++i) {
    QPushButton* button = box.addButton(prompt.customButtons[i], QMessageBox::ActionRole);
    replies[button] = PromptReply::custom(i);
    if (prompt.defaultCustomButton == i) box.setDefaultButton(button);
  }
  // Passing a null button names none of the box's buttons as the one for Escape.
  if (!prompt.allowCancel) box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));

  QCheckBox* check = nullptr;
  if (!prompt.verificationText.isEmpty()) {
    // The box is its parent and deletes it, so its state has to be read before ask() returns.
    check = new QCheckBox(prompt.verificationText, &box);
    check->setChecked(prompt.verificationChecked);
    box.setCheckBox(check);
  }

  box.exec();
  const auto it = replies.find(box.clickedButton());
  // clickedButton() is null when the box closed without a button; the map then has no entry.
  PromptReply reply = it != replies.end() ? it->second : escapeReply(prompt);
  // Replaces the flag in either kind of reply; without a check box the prompt's own initial state
  // is handed back.
  reply.verificationChecked = check ? check->isChecked() : prompt.verificationChecked;
  return reply;
}

// previous_ is the last member declared, so the reporter and both lists exist before install()
// makes this object reachable.
ScriptedPrompter::ScriptedPrompter(FailureReporter reporter)
    : reporter_(std::move(reporter)), previous_(Prompter::install(this)) {}

ScriptedPrompter::~ScriptedPrompter() {
  // Nested prompters have to be destroyed in reverse order of creation; otherwise this would
  // reinstall one that is already gone.
  Prompter::install(previous_);
  for (const Expectation& e : script_) {
    fail(QStringLiteral("A scripted question was never asked: \"%1\"").arg(e.text));
  }
}

ScriptedPrompter& ScriptedPrompter::expect(const QString& text, PromptReply reply) {
  script_.append({text, reply});
  return *this;
}

PromptReply ScriptedPrompter::ask(const Prompt& prompt) {
  // Recorded before the checks, so that asked() also holds the unexpected questions.
  asked_.append(prompt);
  if (script_.isEmpty()) {
    fail(QStringLiteral("Unexpected question: ") + prompt.describe());
    return escapeReply(prompt);
  }
  // The entry is used up even when its text does not match: with "A" and "B" expected, a wrong
  // first question costs "A", and the second is compared with "B".
  const Expectation next = script_.takeFirst();
  if (!next.text.isEmpty() && !prompt.describe().contains(next.text) && !prompt.details.contains(next.text)) {
    fail(QStringLiteral("Question \"%1\" does not contain the expected text \"%2\"").arg(prompt.describe(), next.text));
    return escapeReply(prompt);
  }
  return next.reply;
}

// With a reporter this returns and ask() goes on to escapeReply(); without one it does not return,
// so the destructor reports at most one unasked question.
void ScriptedPrompter::fail(const QString& message) {
  if (reporter_) {
    reporter_(message);
    return;
  }
  std::fprintf(stderr, "ScriptedPrompter: %s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
