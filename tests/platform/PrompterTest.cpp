/*
 * Checks the two ways a question gets its answer: from a script prepared by a test, or from a real
 * message box. A scripted prompter makes itself the current one for as long as it lives, and
 * reports mismatches, unexpected questions and unused answers through a callback instead of
 * failing by itself. The message box tests press the buttons from a timer, because asking blocks
 * until the box is closed.
 */
#include "platform/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;

namespace {
// The callback keeps a reference, so the list must outlive the prompter, which still reports when
// it is destroyed.
ScriptedPrompter::FailureReporter collectInto(QStringList& failures) {
  return [&failures](const QString& m) { failures << m; };
}
}  // namespace

TEST(ScriptedPrompter, AnswersInOrderAndReportsWhatWasNotScripted) {
  QStringList failures;
  {
    // The inner scope ends the prompter's life before the last checks, which look at what its
    // destructor reported and restored.
    ScriptedPrompter prompter(collectInto(failures));
    EXPECT_EQ(&Prompter::current(), &prompter);
    // The expected text need only be part of the question: "Save changes" fits "Save changes?",
    // and an empty text fits any question. Answers are used in the order they were added.
    prompter.expect(QStringLiteral("Save changes"), PromptButton::No)
        .expect(QString(), PromptReply::custom(1, true))
        .expect(QStringLiteral("Delete the file?"), PromptButton::Yes);

    Prompt save;
    save.instruction = QStringLiteral("Save changes?");
    save.buttons = {PromptButton::Yes, PromptButton::No};
    EXPECT_EQ(Prompter::current().ask(save).button, PromptButton::No);

    Prompt any;
    any.content = QStringLiteral("Pick one");
    any.customButtons = {QStringLiteral("A"), QStringLiteral("B")};
    const PromptReply reply = Prompter::current().ask(any);
    EXPECT_EQ(reply.customButton, 1);
    EXPECT_TRUE(reply.verificationChecked);

    // The next scripted text is "Delete the file?", so this question is reported and answered with
    // Cancel, the harmless choice where it is offered.
    Prompt wrong;
    wrong.content = QStringLiteral("Delete everything?");
    wrong.buttons = {PromptButton::Yes, PromptButton::No, PromptButton::Cancel};
    EXPECT_EQ(Prompter::current().ask(wrong).button, PromptButton::Cancel);  // text did not match
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Delete everything?")));

    Prompt unexpected;
    unexpected.content = QStringLiteral("Overwrite?");
    unexpected.buttons = {PromptButton::Yes, PromptButton::No};
    EXPECT_EQ(Prompter::current().ask(unexpected).button, PromptButton::Yes);  // no Cancel: the first button
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("Unexpected question")));
    EXPECT_EQ(prompter.asked().size(), 4);
    // Left unanswered on purpose, so that the destructor has something to report.
    prompter.expect(QStringLiteral("never asked"), PromptButton::Ok);
  }
  // With the scripted prompter gone, questions go to the message box again.
  EXPECT_NE(dynamic_cast<MessageBoxPrompter*>(&Prompter::current()), nullptr);
  ASSERT_EQ(failures.size(), 3);
  EXPECT_TRUE(failures[2].contains(QStringLiteral("never asked")));
}

TEST(MessageBoxPrompter, ShowsTheTextsAndButtonsAndReturnsTheButtonPressed) {
  Prompt prompt;
  prompt.title = QStringLiteral("Title");
  prompt.instruction = QStringLiteral("Instruction");
  prompt.content = QStringLiteral("Content");
  prompt.icon = PromptIcon::Error;
  prompt.buttons = {PromptButton::Yes, PromptButton::No};
  prompt.customButtons = {QStringLiteral("&Later")};
  prompt.verificationText = QStringLiteral("Do not ask again");

  QString seen;
  // The timer has to be set before ask(), which does not return until the box closes. It fires
  // inside the box's own event loop, when the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = QStringList{box->windowTitle(), box->text(), box->informativeText()}.join(QLatin1Char('/'));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // Yes, No and the custom button.
    EXPECT_EQ(box->buttons().size(), 3);
    box->checkBox()->setChecked(true);
    box->button(QMessageBox::No)->click();
  });
  const PromptReply reply = MessageBoxPrompter().ask(prompt);
  EXPECT_EQ(seen, QStringLiteral("Title/Instruction/Content"));
  EXPECT_EQ(reply.button, PromptButton::No);
  // -1 means that a standard button, not a custom one, was pressed.
  EXPECT_EQ(reply.customButton, -1);
  EXPECT_TRUE(reply.verificationChecked);

  Prompt notice;  // no buttons: one OK button; no instruction: the content is the text
  notice.content = QStringLiteral("Done.");
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Done."));
    // A prompt without a title gets the program's name as its window title.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Zahlora"));
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(MessageBoxPrompter().ask(notice).button, PromptButton::Ok);
}

// A text that looks like markup (a server's reply, a file name) is shown as
// it is: no link, no formatting.
TEST(MessageBoxPrompter, TextsAreNeverRichText) {
  Prompt prompt;
  prompt.instruction = QStringLiteral("<b>Update</b>");
  prompt.content = QStringLiteral("<a href=\"https://example.invalid\">Download</a>");
  QList<Qt::TextFormat> formats;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
      // These are the object names Qt gives to the two text labels inside a message box. A label
      // that is not found is noted as AutoText, so the comparison at the end fails instead of
      // passing unnoticed.
      const QLabel* label = box->findChild<QLabel*>(QLatin1String(name));
      formats << (label ? label->textFormat() : Qt::AutoText);
    }
    box->button(QMessageBox::Ok)->click();
  });
  MessageBoxPrompter().ask(prompt);
  EXPECT_EQ(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
}
