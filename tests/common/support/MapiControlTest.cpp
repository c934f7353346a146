/*
 * Drives the mail component against a fake hand-over that records messages, so no mail program is
 * started. Sending turns the component's fields into one message, and the result set in the fake
 * decides which of the three events fires.
 */
#include "common/support/MapiControl.h"

#include "platform/MailHandOver.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Outcome {
  int success = 0;
  int abort = 0;
  std::vector<int> errors;
};

// The handlers keep a reference to the outcome, so it must still exist whenever the component
// sends.
void watch(TMapiControl& mapi, Outcome& outcome) {
  mapi.OnSuccess = [&](TMapiControl*) { ++outcome.success; };
  mapi.OnUserAbort = [&](TMapiControl*) { ++outcome.abort; };
  mapi.OnMapiError = [&](TMapiControl*, int code) { outcome.errors.push_back(code); };
}

TEST(MapiControlTest, HandsOverRecipientsInOrderAndNamesTheAttachments) {
  platform::FakeMailHandOver fake;
  platform::ScopedMailHandOver scope(fake);

  TMapiControl mapi;
  EXPECT_FALSE(mapi.ShowDialog());
  QStringList to{u"a@example.org"_s, u"b@example.org"_s};
  mapi.setRecipients(to);
  to.clear();  // the component keeps its own copy
  // The list is handed out by reference, so entries added here change the component itself.
  mapi.CopyTo() << u"c@example.org"_s;
  mapi.setSubject(u"Łódź"_s);
  mapi.setBody(u"Text"_s);
  mapi.AttachedFiles() << u"/home/u/Zahlungen/DTAUS0.TXT"_s << u"/tmp/Überweisung.zip"_s;
  Outcome outcome;
  watch(mapi, outcome);

  mapi.Sendmail();

  ASSERT_EQ(fake.sent.size(), 1u);
  const platform::MailMessage& sent = fake.sent.front();
  EXPECT_EQ(sent.to, (QStringList{u"a@example.org"_s, u"b@example.org"_s}));
  EXPECT_EQ(sent.cc, QStringList{u"c@example.org"_s});
  EXPECT_TRUE(sent.bcc.isEmpty());
  EXPECT_EQ(sent.subject, u"Łódź"_s);
  EXPECT_EQ(sent.body, u"Text"_s);
  EXPECT_EQ(sent.attachments, mapi.AttachedFiles());
  // The display names are the last parts of the attachment paths, in the same order, and are
  // filled in by sending.
  EXPECT_EQ(mapi.DisplayFileName(), (QStringList{u"DTAUS0.TXT"_s, u"Überweisung.zip"_s}));
  EXPECT_EQ(outcome.success, 1);
  EXPECT_EQ(outcome.abort, 0);
  EXPECT_TRUE(outcome.errors.empty());

  mapi.AttachedFiles().clear();
  mapi.Sendmail();
  EXPECT_TRUE(mapi.DisplayFileName().isEmpty());  // refilled on every call
}

TEST(MapiControlTest, ResultsReachTheirEvents) {
  platform::FakeMailHandOver fake;
  platform::ScopedMailHandOver scope(fake);
  TMapiControl mapi;
  Outcome outcome;
  watch(mapi, outcome);

  fake.setResult(platform::MAIL_USER_ABORT);
  mapi.Sendmail();
  fake.setResult(platform::MAIL_E_LOGIN_FAILURE);
  mapi.Sendmail();
  EXPECT_EQ(outcome.abort, 1);
  // Each result fires its own event and no other: the abort is not counted as an error, and the
  // error handler receives the code itself.
  EXPECT_EQ(outcome.errors, std::vector<int>{platform::MAIL_E_LOGIN_FAILURE});
  EXPECT_EQ(outcome.success, 0);

  TMapiControl silent;  // no events assigned: nothing to call, nothing to crash
  silent.Sendmail();
  // The fake records attempts whatever their result, so the aborted and the failed one count along
  // with this one.
  EXPECT_EQ(fake.sent.size(), 3u);
}

}  // namespace
