/*
 * Settles at start-up whether the program logs, shows windows or ends at once, and later carries
 * messages to a dialog, the event log or the debug log. InitializeVantoUtils reads the switches
 * first; MayShowDialogs then combines the NOGUI switch with the state kept in TApplicationState.
 * The dialog functions fill a Prompt, hand it to the current Prompter and translate the button in
 * the reply into their own result codes. The command-line override, the main window and the
 * debug-log lock are process-wide and live in the unnamed namespace. The remaining helpers for
 * names, numbers, pattern lists and opening files work on their arguments or their own object.
 */
#include "common/support/VantoUtils.h"

#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoVersion.h"
#include "common/support/unitNTSecurity.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"
#include "platform/XdgFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Prompt;
using platform::PromptButton;
using platform::PromptIcon;
using platform::PromptReply;

// Atomic because DebugLog reads it on any thread before it takes a lock.
std::atomic<bool> DebugMode{false};

namespace {

std::mutex gCommandLineMutex;
// Without a value the arguments of QCoreApplication count; an empty list is a value and means that
// there are no arguments.
std::optional<QStringList> gCommandLine;

// A QPointer turns null when the window is destroyed, so MainForm() never returns a dangling
// pointer.
QPointer<QWidget> gMainForm;
// Starts as true so that dialogs are possible before a main window has registered itself.
std::atomic<bool> gShowMainForm{true};

// Held by DebugLog over the whole of an entry, so that entries of different threads do not mix.
std::mutex gDebugLogMutex;

// The window a dialog without an owner belongs to.
QWidget* defaultOwner() {
  // A hidden main window is passed over, since a dialog would then belong to a window the user
  // cannot see. The active window taken instead may be null.
  QWidget* main = TApplicationState::MainForm();
  if (main && main->isVisible()) return main;
  return QApplication::activeWindow();
}

// The common buttons of a bit set, in the order the dialog shows them.
QList<PromptButton> commonButtons(int Buttons) {
  // The order of this table, not the value of the bits, decides the order of the buttons: 14 (2 +
  // 4 + 8) gives Yes, No, Cancel. Bits that are not listed are ignored, and 0 gives an empty list.
  static const struct {
    int bit;
    PromptButton button;
  } kButtons[] = {{cbOK, PromptButton::Ok},       {cbYes, PromptButton::Yes},     {cbNo, PromptButton::No},
                  {cbCancel, PromptButton::Cancel}, {cbRetry, PromptButton::Retry}, {cbClose, PromptButton::Close}};
  QList<PromptButton> result;
  for (const auto& b : kButtons) {
    if (Buttons & b.bit) result << b.button;
  }
  return result;
}

int commonButtonResult(PromptButton button) {
  switch (button) {
    case PromptButton::Cancel: return mbrCancel;
    case PromptButton::Close: return mbrClose;
    case PromptButton::Retry: return mbrRetry;
    case PromptButton::Yes: return mbrYes;
    case PromptButton::No: return mbrNo;
    default: return mbrOK;
  }
}

// A code without a button, such as 0, gives std::nullopt, and ShowTaskDialog then sets no default
// button.
std::optional<PromptButton> buttonOfResult(int result) {
  switch (result) {
    case mbrOK: return PromptButton::Ok;
    case mbrCancel: return PromptButton::Cancel;
    case mbrRetry: return PromptButton::Retry;
    case mbrYes: return PromptButton::Yes;
    case mbrNo: return PromptButton::No;
    case 8: return PromptButton::Close;  // the system's identifier of the Close button
    default: return std::nullopt;
  }
}

PromptIcon messageBoxIcon(int Icon) {
  switch (Icon) {
    case mbiInformation: return PromptIcon::Information;
    case mbiWarning: return PromptIcon::Warning;
    case mbiError: return PromptIcon::Error;
    case mbiQuestion: return PromptIcon::Question;
    default: return PromptIcon::None;
  }
}

PromptIcon taskDialogIcon(int Icon) {
  switch (Icon) {
    case tdiWarning: return PromptIcon::Warning;
    case tdiQuestion: return PromptIcon::Question;
    case tdiError: return PromptIcon::Error;
    case tdiInformation: return PromptIcon::Information;
    default: return PromptIcon::None;
  }
}

PromptIcon messageDialogIcon(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return PromptIcon::Warning;
    case mtError: return PromptIcon::Error;
    case mtInformation: return PromptIcon::Information;
    case mtConfirmation: return PromptIcon::Question;
    default: return PromptIcon::None;
  }
}

// A button without a case here, such as Help, answers mrNone.
int modalResult(PromptButton button) {
  switch (button) {
    case PromptButton::Ok: return mrOk;
    case PromptButton::Cancel: return mrCancel;
    case PromptButton::Abort: return mrAbort;
    case PromptButton::Retry: return mrRetry;
    case PromptButton::Ignore: return mrIgnore;
    case PromptButton::Yes: return mrYes;
    case PromptButton::No: return mrNo;
    case PromptButton::All: return mrAll;
    case PromptButton::NoToAll: return mrNoToAll;
    case PromptButton::YesToAll: return mrYesToAll;
    default: return mrNone;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and the command line

bool InitializeVantoUtils() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  (void)ArticleNumber();
  // Set before the certificate branch below, so that the installation's own log entries already
  // obey the switch.
  if (FindCmdLineSwitch(QStringLiteral("DEBUGLOG")) || FindCmdLineSwitch(QStringLiteral("DEBUGMODE"))) {
    DebugMode = true;
  }
  (void)DebugLogFileName();
  if (FindCmdLineSwitch(QStringLiteral("INSTALLCERTIFICATE"))) {
    // The installation reports its own outcome in the debug log; the program
    // ends whatever it was, before any window is set up.
    AddCertificateFile(QStringLiteral("Vanto-Software.cer"), true);
    // From here on MayShowDialogs answers false, so ShowMessageOrLog writes to the event log
    // instead of opening a dialog.
    TApplicationState::SetShowMainForm(false);
    return false;
  }
  return true;
}

QStringList CommandLineArguments() {
  {
    // The lock covers only the copy of the list and is released before QCoreApplication is asked.
    std::lock_guard lock(gCommandLineMutex);
    if (gCommandLine) return *gCommandLine;
  }
  // Before a QCoreApplication exists the list is empty, so a switch reads as not given unless
  // arguments were set by SetCommandLineArguments.
  return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

void SetCommandLineArguments(const std::optional<QStringList>& Arguments) {
  std::lock_guard lock(gCommandLineMutex);
  gCommandLine = Arguments;
}

bool FindCmdLineSwitch(const QString& Switch) { return FindCmdLineSwitch(CommandLineArguments(), Switch); }

bool FindCmdLineSwitch(const QStringList& Arguments, const QString& Switch) {
  for (const QString& arg : Arguments) {
    // An argument needs the prefix and at least one more character, so a lone "-" is skipped and
    // an empty Switch never matches.
    if (arg.size() < 2 || (arg[0] != QLatin1Char('/') && arg[0] != QLatin1Char('-'))) continue;
    // The whole rest must be equal: "/NOGUI" and "-nogui" match NOGUI, while "--nogui" and
    // "/NOGUI=1" do not.
    if (QStringView(arg).mid(1).compare(Switch, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool IsNoGuiMode() { return FindCmdLineSwitch(QStringLiteral("NOGUI")); }

int ArticleNumber() {
  // Read once and kept for the life of the process; toInt gives 0 for a text that is not a number.
  static const int number = TVersion::GetFileInfo(fiInternalName).trimmed().toInt();
  return number;
}

QWidget* TApplicationState::MainForm() { return gMainForm.data(); }
void TApplicationState::SetMainForm(QWidget* Form) { gMainForm = Form; }
bool TApplicationState::ShowMainForm() { return gShowMainForm; }
void TApplicationState::SetShowMainForm(bool Show) { gShowMainForm = Show; }

void HideApplication() {
  if (QWidget* main = TApplicationState::MainForm()) {
    main->hide();
    // A tool window has no task-bar entry, should anything show it again.
    main->setWindowFlag(Qt::Tool, true);
    // Adds the minimised state to the present ones, so that a maximised window keeps that state
    // too.
    main->setWindowState(main->windowState() | Qt::WindowMinimized);
  }
  // Outside the condition, so that it also takes effect when no main window is registered yet.
  TApplicationState::SetShowMainForm(false);
}

// ---------------------------------------------------------------------------
// Debug log

QString DebugLogFileName() {
  // The initialiser of a local static runs once, even when several threads log for the first time
  // together. A later change of the desktop folder does not move the log.
  static const QString name = [] {
    const QString program = QFileInfo(platform::runningExecutablePath()).fileName();
    const QString version = TVersion::GetFileInfo(fiFileVersion);
    return QDir(platform::xdg::desktopDir())
        .filePath(program + QStringLiteral("-V") + version + QStringLiteral("-DebugLogFile.txt"));
  }();
  return name;
}

namespace {

// The debug log may hold account data: it is for its owner only, also when
// an older version left it readable to others.
void makeDebugLogPrivate(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The mode given here counts only for a file that open creates, which is why fchmod follows for
  // one that already exists. Without O_TRUNC the old entries stay. A file created here is still
  // empty, so WriteTextToFile treats it as new and gives it the requested encoding and byte-order
  // mark.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

int WriteDebugFile(const QString& Path, const QByteArray& Bytes) {
  platform::AtomicFile::Options options;
  // Covers a file that does not exist yet; the chmod below covers an existing one. Both are needed
  // because an atomic write that replaces a file takes over its mode. The chmod fails without harm
  // when there is no file.
  options.newFileMode = 0600;
  ::chmod(QFile::encodeName(Path).constData(), 0600);  // the write keeps the mode it finds
  return platform::writeFileAtomically(Path, Bytes, options);
}

void DebugLog(const QString& Text, bool AppendLastError, std::source_location Location) {
  // Tested before anything is formatted, so a call costs next to nothing while debug mode is off.
  if (!DebugMode) return;
  try {
    // Taken inside the try block, so that a failure of the lock is swallowed as well. The mutex is
    // not recursive: nothing that runs below may call DebugLog on the same thread, or it would
    // wait for itself.
    std::lock_guard lock(gDebugLogMutex);
    // Read under the lock, so that entries are written in the order in which their times were
    // taken.
    const QString time = QLocale::system().toString(platform::Clock::current().now().time(), QLocale::LongFormat);
    QString entry = time + QLatin1Char(' ') + TEurekaUtils::GetCallLocation(Location) + QLatin1Char(' ') + Text +
                    QStringLiteral("\r\n");
    if (AppendLastError) {
      const QString lastError = TEurekaUtils::LastErrorLogMessage(0);
      if (!lastError.isEmpty()) {
        // The entry already ends with a line break, so this one puts a blank line between the text
        // and the error.
        entry += QStringLiteral("\r\n") + lastError;
        // A call-stack table ends its last row; a text without one gets a line
        // break, so that the next entry starts on a line of its own.
        if (!entry.endsWith(QStringLiteral("\r\n"))) entry += QStringLiteral("\r\n");
      }
    }
    // A failed write is dropped: the debug log must never disturb the program.
    makeDebugLogPrivate(DebugLogFileName());
    (void)TString::WriteTextToFile(DebugLogFileName(), entry, true, teUtf8);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// Message boxes

bool MayShowDialogs() {
  if (IsNoGuiMode() || !TApplicationState::ShowMainForm()) return false;
  const QWidget* main = TApplicationState::MainForm();
  // Without a main window dialogs are allowed. This holds during start-up and again after the
  // window was destroyed, when the QPointer is null.
  return !main || main->isVisible();
}

int ShowMessageOrLog(const QString& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext) {
  (void)HelpContext;  // the program has no help pages to show beside a message yet
  if (!MayShowDialogs()) {
    // Confirmations and custom dialogs have no event type of their own and are logged as errors,
    // like mtError.
    const int type = DlgType == mtWarning       ? platform::EVENTLOG_WARNING_TYPE
                     : DlgType == mtInformation ? platform::EVENTLOG_INFORMATION_TYPE
                                                : platform::EVENTLOG_ERROR_TYPE;
    WriteEventLog(Text, type, 0);
    // The answer is mrOk even when Buttons offers no OK. A caller that asks a yes-or-no question
    // and tests for mrYes therefore takes its other branch when no dialog can be shown.
    return mrOk;
  }
  Prompt prompt;
  prompt.title = platform::applicationTitle();
  prompt.content = Text;
  prompt.icon = messageDialogIcon(DlgType);
  // As in commonButtons, the order of the table fixes the order of the buttons, whatever order the
  // caller listed them in.
  static const struct {
    TMsgDlgBtn bit;
    PromptButton button;
  } kButtons[] = {{mbYes, PromptButton::Yes},         {mbNo, PromptButton::No},           {mbOK, PromptButton::Ok},
                  {mbCancel, PromptButton::Cancel},   {mbAbort, PromptButton::Abort},     {mbRetry, PromptButton::Retry},
                  {mbIgnore, PromptButton::Ignore},   {mbAll, PromptButton::All},         {mbNoToAll, PromptButton::NoToAll},
                  {mbYesToAll, PromptButton::YesToAll}, {mbHelp, PromptButton::Help}};
  for (const auto& b : kButtons) {
    if (Buttons.Contains(b.bit)) prompt.buttons << b.button;
  }
  prompt.owner = defaultOwner();
  const PromptReply reply = platform::Prompter::current().ask(prompt);
  return modalResult(reply.button);
}

int ShowMessageBox(const QString& Title, const QString& Instruction, const QString& Content, int Icon, int Buttons,
                   QWidget* Owner) {
  Prompt prompt;
  prompt.title = Title;
  prompt.instruction = Instruction;
  prompt.content = Content;
  prompt.icon = messageBoxIcon(Icon);
  prompt.buttons = commonButtons(Buttons);
  // An owner the caller names is used as it is, even when hidden; only a null owner goes through
  // the visibility test of defaultOwner.
  prompt.owner = Owner ? Owner : defaultOwner();
  const PromptReply reply = platform::Prompter::current().ask(prompt);
  return reply.customButton >= 0 ? mbrOK : commonButtonResult(reply.button);
}

int ShowTaskDialog(const QString& Content, int Icon, int Buttons, int DefaultButton, const QString& VerificationText,
                   bool& VerificationChecked, const QStringList& CustomButtons, bool AllowCancel) {
  Prompt prompt;
  prompt.title = platform::applicationTitle();
  prompt.content = Content;
  prompt.icon = taskDialogIcon(Icon);
  prompt.buttons = commonButtons(Buttons);
  prompt.customButtons = CustomButtons;
  // Codes from 100 on mean custom buttons: 102 selects the custom button with index 2. Smaller
  // codes are looked up among the common buttons.
  if (DefaultButton >= kTaskDialogFirstCustomButton) {
    prompt.defaultCustomButton = DefaultButton - kTaskDialogFirstCustomButton;
  } else {
    prompt.defaultButton = buttonOfResult(DefaultButton);
  }
  prompt.verificationText = VerificationText;
  prompt.verificationChecked = VerificationChecked;
  prompt.allowCancel = AllowCancel;
  prompt.owner = defaultOwner();
  const PromptReply reply = platform::Prompter::current().ask(prompt);
  // Without a check box the caller's variable keeps its value, whatever the reply holds.
  if (!VerificationText.isEmpty()) VerificationChecked = reply.verificationChecked;
  // A negative index means that a common button was pressed. The common results end at 7, so they
  // cannot be confused with custom ones: index 1 answers 101.
  if (reply.customButton >= 0) return kTaskDialogFirstCustomButton + reply.customButton;
  return commonButtonResult(reply.button);
}

// ---------------------------------------------------------------------------
// Event log

bool WriteEventLog(const QString& Text, int EventType, int EventId, const QString& Source, bool WithCallStack) {
  platform::EventLog& log = platform::EventLog::current();
  // Without a registered source nothing is written, and the caller gets false.
  if (!log.registerSource(Source.isEmpty() ? platform::applicationTitle() : Source)) return false;
  QString text = Text;
  if (WithCallStack) {
    // From the caller of WriteEventLog outwards, up to the first call without
    // a name. Source lines are not known here: the position in the module
    // (for addr2line) stands in their place.
    QString stack;
    for (const TEurekaStackRow& row : TEurekaUtils::CurrentCallStack(1, -1)) {
      if (row.ProcedureName.isEmpty()) break;
      const QString name = row.ClassName.isEmpty() ? row.ProcedureName : row.ClassName + QStringLiteral("::") + row.ProcedureName;
      // The position is the offset from the start of the module in hexadecimal: address 0x5010 in
      // a module based at 0x5000 gives "+0x10". Unlike the address itself, it does not depend on
      // where the module was loaded.
      stack += QStringLiteral("\r\n%1 [%2+0x%3]")
                   .arg(name, row.ModuleName)
                   .arg(static_cast<qulonglong>(row.Address - row.ModuleBase), 0, 16);
    }
    // Each row begins with its own line break, so the heading stands alone on its line; without
    // any named call the heading is left out too.
    if (!stack.isEmpty()) text += QStringLiteral("\r\n\r\nCall Stack: ") + stack;
  }
  return log.report(EventType, EventId, text);
}

// ---------------------------------------------------------------------------
// Names and texts

QString MakeUniqueName(const QString& Name, const QStringList& List, Qt::CaseSensitivity Sensitivity) {
  if (!List.contains(Name, Sensitivity)) return Name;
  // Walks back over the trailing digits. Only "0" to "9" count, not the digits of other scripts:
  // "Order12" splits into "Order" and "12".
  qsizetype digitsFrom = Name.size();
  while (digitsFrom > 0 && Name[digitsFrom - 1] >= QLatin1Char('0') && Name[digitsFrom - 1] <= QLatin1Char('9')) {
    --digitsFrom;
  }
  const QString prefix = Name.left(digitsFrom);
  bool isNumber = false;
  qint64 n = Name.mid(digitsFrom).toLongLong(&isNumber);
  // toLongLong fails for an empty text, which is a name without a number, and for one beyond 64
  // bits; the comparison catches what lies between 32 and 64 bits. "X3000000000" thus becomes
  // "X3000000000_1". The recursive call returns that name if it is free and otherwise counts up
  // its new "_1".
  if (!isNumber || n > std::numeric_limits<qint32>::max()) {
    return MakeUniqueName(Name + QStringLiteral("_1"), List, Sensitivity);
  }
  QString result;
  do {
    // Counting past the largest 32-bit number starts a new suffix: when "X2147483647" is taken,
    // the search goes on with "X2147483647_1". The variable n has 64 bits, so the increment itself
    // cannot overflow.
    if (++n > std::numeric_limits<qint32>::max()) {
      return MakeUniqueName(prefix + QStringLiteral("2147483647_1"), List, Sensitivity);
    }
    // The number is written without leading zeros. With "Order9" and "Order10" in List, "Order9"
    // tries "Order10" and ends at "Order11".
    result = prefix + QString::number(n);
  } while (List.contains(result, Sensitivity));
  return result;
}

QString JoinNonEmpty(const QString& A, const QString& B, const QString& Separator) {
  if (B.isEmpty()) return A;
  if (A.isEmpty()) return B;
  return A + Separator + B;
}

QString ChooseText(bool Flag, const QString& WhenTrue, const QString& WhenFalse) { return Flag ? WhenTrue : WhenFalse; }

QString GetNamesAsCommaText(const QStringList& List) {
  QStringList names;
  for (const QString& line : List) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The first "=" separates the name, so "A=B=C" gives "A". A line without "=" adds an empty
    // name, which keeps one item for each line.
    names << (eq < 0 ? QString() : line.left(eq));
  }
  // A single empty name would otherwise give an empty text, the same as an empty list.
  if (names.size() == 1 && names[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList items;
  for (const QString& name : names) {
    const bool quote = std::any_of(name.begin(), name.end(), [](QChar c) {
      return c <= QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char(',');
    });
    // Quotes inside a name are doubled within the enclosing ones: a"b becomes "a""b".
    items << (quote ? QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"')
                    : name);
  }
  return items.join(QLatin1Char(','));
}

bool SetTextIfEmpty(QWidget* Control, const QString& Text) {
  if (!Control) return false;
  const QVariant current = Control->property("text");
  // An invalid value means that the control has no "text" property. Leaving here matters, because
  // setProperty would attach a new dynamic property of that name to it.
  if (!current.isValid() || !current.toString().isEmpty()) return false;
  return Control->setProperty("text", Text);
}

QString RemoveTrailingString(const QString& S, const QString& Suffix) {
  // Every text ends with the empty text, and chopping zero characters changes nothing, so the loop
  // below would never end.
  if (Suffix.isEmpty()) return S;
  QString result = S;
  while (result.endsWith(Suffix)) result.chop(Suffix.size());
  return result;
}

QString IncludeTrailingChar(const QString& S, QChar Ch) {
  // A text that already ends with Ch is not given a second one.
  if (S.isEmpty() || S.endsWith(Ch)) return S;
  return S + Ch;
}

QString FloatToTextWithDot(double X) {
  if (std::isnan(X)) return QStringLiteral("NAN");
  if (std::isinf(X)) return X > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Negative zero compares equal to 0 as well, so it is written without a sign.
  if (X == 0) return QStringLiteral("0");
  // Fifteen significant digits, then the shorter of the fixed and the
  // scientific form as the general number format chooses them.
  const QString scientific = QString::number(X, 'e', 14);  // "-1.23450000000000e+02"
  // The mantissa and the exponent are taken apart here. For -123.45 this leaves the digits
  // "12345", the exponent 2 and the sign, from which the text is built anew below.
  const qsizetype e = scientific.indexOf(QLatin1Char('e'));
  const int exponent = scientific.mid(e + 1).toInt();
  QString digits = scientific.left(e);
  const bool negative = digits.startsWith(QLatin1Char('-'));
  if (negative) digits.remove(0, 1);
  digits.remove(QLatin1Char('.'));
  while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  QString text;
  // The exponent comes from the rounded text, so a value that rounds up to 1E15 already takes the
  // scientific form. 1E14 is still written out with all its zeros.
  if (exponent < 15 && std::fabs(X) >= 0.00001) {
    if (exponent >= 0) {
      // The first exponent + 1 digits stand before the point. 123.45 gives "123" and "45"; 1500
      // has only the digits "15", is filled up to "1500" and has no fraction.
      const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
      const QString fraction = digits.mid(exponent + 1);
      text = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    } else {
      // An exponent of -3 puts two zeros after the point: 0.0015 has the digits "15" and becomes
      // "0.0015".
      text = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
  } else {
    text = digits.left(1);
    if (digits.size() > 1) text += QLatin1Char('.') + digits.mid(1);
    // The exponent gets no plus sign and no leading zeros: "1E20", "1.5E-7".
    text += QLatin1Char('E') + QString::number(exponent);
  }
  return negative ? QLatin1Char('-') + text : text;
}

double ParseFloat(const QString& Text, QChar DecimalSeparator, double Default) {
  const QString text = TString::Trim(Text);
  // Escaped because a "." as separator would otherwise match any character in the pattern.
  const QString sep = QRegularExpression::escape(QString(DecimalSeparator));
  const QRegularExpression number(
      QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?$").arg(sep));
  if (!number.match(text).hasMatch()) return Default;
  QString c = text;
  c.replace(DecimalSeparator, QLatin1Char('.'));
  bool ok = false;
  const double value = c.toDouble(&ok);
  // A number too large for a double, such as 1E999, passes the pattern but fails the conversion
  // and gives Default too.
  return ok ? value : Default;
}

// ---------------------------------------------------------------------------
// TPatterns

void TPatterns::SetAutoWildcard(bool Value) {
  autoWildcard_ = Value;
  // Neither match flag depends on this setting; the call drops the prepared forms.
  changed();
}

void TPatterns::SetEmptyPatternsMatchAll(bool Value) {
  emptyPatternsMatchAll_ = Value;
  // Needed for the flags as well: with an empty list this setting decides between matching
  // everything and matching nothing.
  changed();
}

int TPatterns::Add(const QString& S) {
  if (S.isEmpty()) return -1;
  patterns_.append(S);
  changed();
  return Count() - 1;
}

void TPatterns::Insert(int Index, const QString& S) {
  if (S.isEmpty()) return;
  // Index must lie between 0 and Count(); Count() itself appends. An empty S is dropped without a
  // sign to the caller, where Add answers -1.
  patterns_.insert(Index, S);
  changed();
}

void TPatterns::Delete(int Index) {
  // Index must be that of an existing pattern, from 0 to Count() - 1.
  patterns_.removeAt(Index);
  changed();
}

void TPatterns::Clear() {
  patterns_.clear();
  changed();
}

void TPatterns::Assign(const TPatterns& Source) {
  autoWildcard_ = Source.autoWildcard_;
  emptyPatternsMatchAll_ = Source.emptyPatternsMatchAll_;
  patterns_ = Source.patterns_;
  // The prepared forms of Source are not taken over; this list starts with an empty cache.
  changed();
}

// Every method that alters the patterns or a setting must end with this call, or the flags and the
// prepared forms would describe the old list.
void TPatterns::changed() {
  prepared_.clear();
  // The "*" counts only when it is the sole pattern: with "*" and "a" together both flags are
  // false, and the patterns must be tried one by one. The two flags are never true together.
  matchesAll_ = (patterns_.size() == 1 && patterns_[0] == QLatin1String("*")) ||
                (patterns_.isEmpty() && emptyPatternsMatchAll_);
  matchesNone_ = patterns_.isEmpty() && !emptyPatternsMatchAll_;
}

// ---------------------------------------------------------------------------
// Files

TVantoFileStream::TVantoFileStream(const QString& FileName, quint32 Mode) : QFile(FileName) {
  QIODevice::OpenMode mode;
  // Compared as a whole before the access bits are looked at: the low two bits of 0xFFFF are 3,
  // which would open the file for reading below.
  if (Mode == fmCreate) {
    // The result is not looked at, because a folder that could not be created makes the open below
    // fail, and that is reported.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    mode = QIODevice::ReadWrite | QIODevice::Truncate;
  } else {
    // The low two bits hold the access and the higher ones the sharing mode, which is dropped:
    // fmOpenReadWrite with fmShareDenyWrite is 0x22 and leaves 2.
    switch (Mode & 0x3) {
      case fmOpenWrite: mode = QIODevice::WriteOnly | QIODevice::ExistingOnly; break;
      // Without ExistingOnly, QFile would create a missing file instead of failing.
      case fmOpenReadWrite: mode = QIODevice::ReadWrite | QIODevice::ExistingOnly; break;
      default: mode = QIODevice::ReadOnly; break;
    }
  }
  if (!open(mode)) {
    // errno is read first, before the calls that build the message can change it. The exception
    // carries the translated code as well as its text, and since it leaves the constructor, a
    // caller never holds a stream that is not open.
    const int code = platform::winErrorFromErrnoForPath(errno, FileName);
    throw EOSError(QStringLiteral("%1 \"%2\". %3")
                       .arg(Mode == fmCreate ? QStringLiteral("Cannot create file") : QStringLiteral("Cannot open file"),
                            FileName, platform::GetSystemErrorText(code)),
                   code);
  }
}

