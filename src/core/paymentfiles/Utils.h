#pragma once
// Small helpers shared by the payment core and the windows: text helpers for
// the fixed-width purpose lines and for grouping digits, handing one file to
// the user's mail program, and opening a calculator.

#include <QChar>
#include <QString>

// Appends the characters of Text to Result, and Separator after every n-th
// of them (also after the last one when the length is a multiple of n).
// Result is not cleared first.
void InsertSeparatorEvery(const QString& Text, int n, QChar Separator, QString& Result);

// Text padded with Fill to Width: Mode 0 on the right, 1 on the left, any other
// value on both sides (the odd character goes to the right). A text of Width
// or more characters is returned unchanged, never cut.
void PadString(const QString& Text, int Width, int Mode, QChar Fill, QString& Result);

// Every line longer than Width is cut after Width characters and the rest
// becomes the next line (and is cut in turn); each line of the result ends
// with CR LF. An empty text gives an empty result.
void WrapLongLines(const QString& Text, int Width, QString& Result);

// Opens a new message of the user's mail program with the file attached; does
// nothing when the file does not exist. The outcome as a platform::MailResult
// (MAIL_E_ATTACHMENT_NOT_FOUND for a missing file).
int SendFileByMail(const QString& FileName);

// Starts the first installed of gnome-calculator, kcalc, galculator, mate-calc
// and xcalc (a calculator that keeps one window comes to the front instead).
// "" when one was started, else the sentence that tells the user why not.
QString LaunchCalculator();
