// A run on a platform without a screen: nothing waits for an answer.

#include "app/NobodyToAnswer.h"

#include "common/controls/ModalRunner.h"
#include "core/data/BaseData.h"

#include <QDialog>

#include <gtest/gtest.h>

TEST(NobodyToAnswer, QuestionsDialogsAndNameQuestionsAreDeclinedWhileItLives) {
  platform::Prompt question;
  question.content = QStringLiteral("Delete the file?");
  question.buttons = {platform::PromptButton::Yes, platform::PromptButton::No};
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Import"));
  TBaseData data;
  {
    // The declining lasts as long as this object: its scope has to end before the last check,
    // which expects the message box prompter to be current again.
    TNobodyToAnswer nobody;
    EXPECT_EQ(platform::Prompter::current().ask(question).button, platform::PromptButton::No);
    // Nobody closes this dialog, so the call has to come back by itself, with the dialog not
    // shown.
    EXPECT_EQ(controls::RunModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(data.PromptForName());
  }
  EXPECT_NE(dynamic_cast<platform::MessageBoxPrompter*>(&platform::Prompter::current()), nullptr)
      << "the program's own prompter again";
}
