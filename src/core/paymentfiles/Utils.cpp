/*
 * Stateless helpers: three write their text into a string the caller passes in, one hands a file
 * to the mail program and turns its callbacks into a result code, and one tries calculators in a
 * fixed order. InsertSeparatorEvery adds to the caller's string, whereas PadString and
 * WrapLongLines replace its contents.
 */
#include "core/paymentfiles/Utils.h"

#include "common/support/MapiControl.h"
#include "platform/MailHandOver.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

void InsertSeparatorEvery(const QString& Text, int n, QChar Separator, QString& Result) {
  Result.reserve(Result.size() + Text.size() + (n > 0 ? Text.size() / n : 0));
  // With n = 3 and a blank, "12345678" becomes "123 456 78"; an n of 0 or less inserts nothing.
  for (qsizetype i = 0; i < Text.size(); ++i) {
    Result += Text[i];
    if (n > 0 && (i + 1) % n == 0) Result += Separator;
  }
}

void PadString(const QString& Text, int Width, int Mode, QChar Fill, QString& Result) {
  const qsizetype missing = Width - Text.size();
  if (missing <= 0) {
    Result = Text;
  } else if (Mode == 0) {
    Result = Text + QString(missing, Fill);
  } else if (Mode == 1) {
    Result = QString(missing, Fill) + Text;
  } else {
    // Three missing characters give one on the left and two on the right.
    Result = QString(missing / 2, Fill) + Text + QString(missing - missing / 2, Fill);
  }
}

void WrapLongLines(const QString& Text, int Width, QString& Result) {
  Result.clear();
  if (Text.isEmpty()) return;
  static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
  QStringList lines = Text.split(lineBreak);
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();  // a final line break ends the last line
  for (const QString& line : lines) {
    // Without this branch a width of 0 would never move pos forward.
    if (Width < 1) {
      Result += line + u"\r\n"_s;
      continue;
    }
    qsizetype pos = 0;
    // The body runs once even for an empty line, so a blank line still yields its CR LF.
    do {
      Result += line.mid(pos, Width) + u"\r\n"_s;
      pos += Width;
    } while (pos < line.size());
  }
}

int SendFileByMail(const QString& FileName) {
  if (!QFileInfo(FileName).isFile()) return platform::MAIL_E_ATTACHMENT_NOT_FOUND;
  TMapiControl mapi;
  mapi.setShowDialog(true);
  mapi.AttachedFiles() << FileName;
  int result = platform::MAIL_SUCCESS;
  mapi.OnUserAbort = [&](TMapiControl*) { result = platform::MAIL_USER_ABORT; };
  mapi.OnMapiError = [&](TMapiControl*, int code) { result = code; };
  mapi.Sendmail();
  return result;
}

QString LaunchCalculator() {
  QString found;
  for (const QString& name : {u"gnome-calculator"_s, u"kcalc"_s, u"galculator"_s, u"mate-calc"_s, u"xcalc"_s}) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) continue;
    if (QProcess::startDetached(program, {})) return {};
    // Only the first program that fails to start is named in the message.
    if (found.isEmpty()) found = program;
  }
  if (!found.isEmpty()) return u"The calculator \"%1\" could not be started."_s.arg(found);
  return u"No calculator is installed. Install one of gnome-calculator, kcalc, galculator, mate-calc or xcalc."_s;
}
