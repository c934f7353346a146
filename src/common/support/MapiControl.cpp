/*
 * Copies the component's fields into one platform message, sends it through the current
 * MailHandOver and turns the result code into a callback. The callbacks run inside Sendmail, after
 * the send has returned.
 */
#include "common/support/MapiControl.h"

#include "platform/MailHandOver.h"

#include <QFileInfo>

TMapiControl::TMapiControl(QObject* AOwner) : QObject(AOwner) {}

void TMapiControl::Sendmail() {
  // Rebuilt on each call, so names from an earlier message do not pile up.
  DisplayFileName_.clear();
  for (const QString& file : AttachedFiles_) DisplayFileName_ << QFileInfo(file).fileName();

  platform::MailMessage message;
  message.subject = Subject_;
  message.body = Body_;
  message.to = Recipients_;
  message.cc = CopyTo_;
  message.bcc = BlindCopyTo_;
  message.attachments = AttachedFiles_;

  const int result = platform::MailHandOver::current().send(message);
  if (result == platform::MAIL_SUCCESS) {
    if (OnSuccess) OnSuccess(this);
  } else if (result == platform::MAIL_USER_ABORT) {
    if (OnUserAbort) OnUserAbort(this);
  } else if (OnMapiError) {
    OnMapiError(this, result);
  }
}
