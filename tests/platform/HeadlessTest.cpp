// Running without a display: the declining answer of every prompt, and the
// shapes a command-line result takes on standard output and the clipboard.

#include "platform/Headless.h"
#include "platform/ResultSink.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using platform::PromptButton;

// No wins over Cancel, and Cancel wins over Ok and Retry. A notice, or Ok alone, is answered with
// Ok because there is nothing to decline. Yes alone gets Cancel although that button was not
// offered, so a question is never agreed to by default.
TEST(Headless, EveryPromptIsDeclinedAndNeverAnsweredYes) {
  struct Case {
    const char* name;
    QList<PromptButton> buttons;
    QStringList custom;
    PromptButton answer;
  };
  const Case cases[] = {
      {"yes, no, cancel", {PromptButton::Yes, PromptButton::No, PromptButton::Cancel}, {}, PromptButton::No},
      {"ok, cancel", {PromptButton::Ok, PromptButton::Cancel}, {}, PromptButton::Cancel},
      {"retry, cancel", {PromptButton::Retry, PromptButton::Cancel}, {}, PromptButton::Cancel},
      {"abort, retry, ignore",
       {PromptButton::Abort, PromptButton::Retry, PromptButton::Ignore},
       {},
       PromptButton::Abort},
      {"a notice", {}, {}, PromptButton::Ok},
      {"ok alone", {PromptButton::Ok}, {}, PromptButton::Ok},
      {"yes alone", {PromptButton::Yes}, {}, PromptButton::Cancel},
      {"custom buttons", {}, {"Send", "Keep"}, PromptButton::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Prompt prompt;
    prompt.buttons = c.buttons;
    prompt.customButtons = c.custom;
    const platform::PromptReply reply = platform::decliningReply(prompt);
    // -1 means that no custom button was chosen; 0 would already be the first one, "Send".
    EXPECT_EQ(reply.customButton, -1);
    EXPECT_EQ(reply.button, c.answer);
  }
}

// CR LF, a lone CR and a lone LF each count as one line break. For "-ERR one\ntwo\rthree" that
// makes two breaks on either side. Standard output gets one more line feed at the end, even for an
// empty result, while the clipboard text gets none.
TEST(Headless, ResultsEndInLineFeedsOnStandardOutputAndInCrLfOnTheClipboard) {
  struct Case {
    QString result;
    QString line;
    QString clipboard;
  };
  const Case cases[] = {
      {"12,50", "12,50\n", "12,50"},
      {"Filename: /a b/Sepa.xml\r\nDate: 1.2.24", "Filename: /a b/Sepa.xml\nDate: 1.2.24\n",
       "Filename: /a b/Sepa.xml\r\nDate: 1.2.24"},
      {"-ERR one\ntwo\rthree", "-ERR one\ntwo\nthree\n", "-ERR one\r\ntwo\r\nthree"},
      {"", "\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::resultLineText(c.result), c.line);
    EXPECT_EQ(platform::resultClipboardText(c.result), c.clipboard);
  }
}

TEST(Headless, TheClipboardKeepsTheLastResultMeantForIt) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  platform::StandardResultSink sink;
  // The second argument marks a result for the clipboard. The later call passes false, so it must
  // leave the first text in place.
  sink.put(QStringLiteral("Filename: x\nDate: y"), true);
  sink.put(QStringLiteral("2 transactions imported."), false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Filename: x\r\nDate: y"));
}

}  // namespace
