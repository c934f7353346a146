/*
 * Turns an unhandled exception or a fatal signal into a text report that is appended to a log
 * file. For an exception, handleException fills a record, lets the hook change it, builds the text
 * from a table of sections, logs it and may show a dialog that offers to mail the log. A fatal
 * signal takes a separate path: its handler writes only texts rendered earlier into fixed buffers,
 * so prepareFatalSignalReport has to run before the handlers are installed. The exception path
 * runs under one recursive mutex, because its steps take the same lock again.
 */
#include "platform/CrashReporter.h"

#include "platform/AltSignalStack.h"
#include "platform/Clock.h"
#include "platform/MailHandOver.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramInfo.h"
#include "platform/ShownArguments.h"
#include "platform/Prompter.h"
#include "platform/XdgFolders.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include <cxxabi.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <set>

namespace platform {
namespace {

// The steady clock is for measuring the up time, which a change of the system clock must not
// distort; the wall-clock value below is for display. Both are set during static initialization,
// shortly after the process starts.
const auto gProcessStart = std::chrono::steady_clock::now();
const QDateTime gProcessStartTime = QDateTime::currentDateTime();

const QString kCrLf = QStringLiteral("\r\n");
const QString kReportSeparator = QString(70, QLatin1Char('='));

QString dateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The day part appears only from 24 hours on: 93784 seconds give 1 day and a rest of 2 h 3 min 4
// s, so "1 days, 02:03:04", while 3661 seconds give "01:01:01".
QString durationText(qint64 seconds) {
  const qint64 days = seconds / 86400;
  const QString time = QStringLiteral("%1:%2:%3")
                           .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                           .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return days > 0 ? QStringLiteral("%1 days, %2").arg(days).arg(time) : time;
}

// Integer division drops the remainder, so anything below 1048576 bytes shows as "0 MB".
QString megabytes(quint64 bytes) { return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024)); }

// Zero-padded to 16 digits so that addresses line up in the tables: 0x4010 becomes
// "0000000000004010".
QString hexAddress(callstack::Address a) {
  return QStringLiteral("%1").arg(static_cast<qulonglong>(a), 16, 16, QLatin1Char('0')).toUpper();
}

// Takes the first "model name" line, since the kernel repeats it for each logical processor. Where
// the file has no such line, as on some architectures, the architecture name is the fallback.
QString processorName() {
  QFile f(QStringLiteral("/proc/cpuinfo"));
  if (f.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.startsWith("model name")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    }
  }
  return QSysInfo::currentCpuArchitecture();
}

QString userName() {
  passwd pw{};
  passwd* result = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry and then leaves result null, so both are
  // checked. The name lies in the local buffer and must be converted before the function returns.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result) {
    return QString::fromLocal8Bit(result->pw_name);
  }
  return {};
}

// A password field (any echo mode but the normal one), or a field marked
// secret itself or through a control around it.
bool holdsSecret(const QWidget& focused) {
  // Read by property name instead of a cast to QLineEdit, so other controls that offer an echoMode
  // are covered too.
  const QVariant echoMode = focused.property("echoMode");
  if (echoMode.isValid() && echoMode.toInt() != QLineEdit::Normal) return true;
  for (const QWidget* w = &focused; w; w = w->parentWidget())
    if (w->property(kSecretFieldProperty).toBool()) return true;
  return false;
}

// What the field functions may draw on. It refers to the record without owning it, so it must not
// outlive the buildReport call that makes it.
struct ReportContext {
  const TEurekaExceptionRecord& record;
  QString id;
  int count;
};

// One report line: the option that switches it on, the slot of its label, and the function that
// produces its text while a report is being built.
struct Field {
  TShowOption option;
  TMessageType label;
  std::function<QString(const ReportContext&)> value;
};

struct Section {
  TMessageType header;
  std::vector<Field> fields;
};

// The fields this system can fill; options that name others show nothing.
const std::vector<Section>& reportSections() {
  // Built once, on first use. The table holds slots and functions rather than texts, so labels and
  // values are still looked up afresh for each report. The order here is the order in the report.
  static const std::vector<Section> sections = {
      {mtLog_AppHeader,
       {{soAppStartDate, mtLog_AppStartDate, [](const ReportContext&) { return dateTimeText(gProcessStartTime); }},
        {soAppName, mtLog_AppName,
         [](const ReportContext&) {
           const QString description = programVersionInfo().fileDescription;
           return description.isEmpty() ? applicationTitle() : applicationTitle() + QStringLiteral(" - ") + description;
         }},
        {soAppVersionNumber, mtLog_AppVersionNumber, [](const ReportContext&) { return programVersionInfo().fileVersion; }},
        {soAppParameters, mtLog_AppParameters,
         [](const ReportContext&) {
           return ShownArguments().join(QLatin1Char(' '));
         }},
        {soAppCompilationDate, mtLog_AppCompilationDate,
         [](const ReportContext&) { return dateTimeText(QFileInfo(runningExecutablePath()).lastModified()); }},
        {soAppUpTime, mtLog_AppUpTime, [](const ReportContext&) {
           return durationText(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                                gProcessStart)
                                   .count());
         }}}},
      {mtLog_ExcHeader,
       {{soExcDate, mtLog_ExcDate, [](const ReportContext&) { return dateTimeText(Clock::current().now()); }},
        {soExcAddress, mtLog_ExcAddress,
         [](const ReportContext& c) {
           // Row 0 is the innermost call, hence the place of the exception. The stack can be
           // empty, and first() must not be called then.
           return c.record.CallStack.isEmpty() ? QString() : hexAddress(c.record.CallStack.first().Address);
         }},
        {soExcModuleName, mtLog_ExcModuleName,
         [](const ReportContext& c) {
           return c.record.CallStack.isEmpty() ? QString() : c.record.CallStack.first().ModuleName;
         }},
        {soExcModuleVersion, mtLog_ExcModuleVersion,
         [](const ReportContext& c) {
           // The version is known only for the program's own executable; when the innermost call
           // lies in another module, the field stays empty.
           const bool inProgram =
               !c.record.CallStack.isEmpty() && c.record.CallStack.first().ModulePath == runningExecutablePath();
           return inProgram ? programVersionInfo().fileVersion : QString();
         }},
        {soExcType, mtLog_ExcType, [](const ReportContext& c) { return c.record.ClassName; }},
        {soExcMessage, mtLog_ExcMessage, [](const ReportContext& c) { return c.record.Message; }},
        {soExcID, mtLog_ExcID, [](const ReportContext& c) { return c.id; }},
        {soExcCount, mtLog_ExcCount, [](const ReportContext& c) { return QString::number(c.count); }}}},
      {mtLog_UserHeader,
       {{soUserID, mtLog_UserID, [](const ReportContext&) { return QString::number(::getuid()); }},
        {soUserName, mtLog_UserName, [](const ReportContext&) { return userName(); }},
        {soUserPrivileges, mtLog_UserPrivileges,
         [](const ReportContext&) { return ::geteuid() == 0 ? QStringLiteral("root") : QStringLiteral("user"); }}}},
      {mtLog_ActCtrlsHeader,
       {{soActCtlsFormClass, mtLog_ActCtrlsFormClass,
         [](const ReportContext&) {
           const QWidget* w = QApplication::activeWindow();
           return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
         }},
        {soActCtlsFormText, mtLog_ActCtrlsFormText,
         [](const ReportContext&) {
           const QWidget* w = QApplication::activeWindow();
           return w ? w->windowTitle() : QString();
         }},
        {soActCtlsControlClass, mtLog_ActCtrlsControlClass,
         [](const ReportContext&) {
           const QWidget* w = QApplication::focusWidget();
           return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
         }},
        {soActCtlsControlText, mtLog_ActCtrlsControlText, [](const ReportContext&) {
           const QWidget* w = QApplication::focusWidget();
           if (!w) return QString();
           // The focused control may hold what the user is typing, so the text of a secret field
           // is masked before it can reach the log or a mail.
           return holdsSecret(*w) ? QStringLiteral("***") : w->property("text").toString();
         }}}},
      {mtLog_CmpHeader,
       {{soCmpName, mtLog_CmpName, [](const ReportContext&) { return QSysInfo::machineHostName(); }},
        {soCmpTotalMemory, mtLog_CmpTotalMemory,
         [](const ReportContext&) {
           struct sysinfo si {};
           // sysinfo counts memory in blocks of mem_unit bytes. The count is widened before the
           // multiplication so that the product cannot overflow a 32-bit unsigned long.
           return ::sysinfo(&si) == 0 ? megabytes(quint64(si.totalram) * si.mem_unit) : QString();
         }},
        {soCmpFreeMemory, mtLog_CmpFreeMemory,
         [](const ReportContext&) {
           struct sysinfo si {};
           return ::sysinfo(&si) == 0 ? megabytes(quint64(si.freeram) * si.mem_unit) : QString();
         }},
        {soCmpTotalDisk, mtLog_CmpTotalDisk,
         [](const ReportContext&) { return megabytes(quint64(QStorageInfo(xdg::homeDir()).bytesTotal())); }},
        {soCmpFreeDisk, mtLog_CmpFreeDisk,
         [](const ReportContext&) { return megabytes(quint64(QStorageInfo(xdg::homeDir()).bytesAvailable())); }},
        {soCmpSysUpTime, mtLog_CmpSystemUpTime,
         [](const ReportContext&) {
           struct sysinfo si {};
           return ::sysinfo(&si) == 0 ? durationText(si.uptime) : QString();
         }},
        {soCmpProcessor, mtLog_CmpProcessor,
         [](const ReportContext&) {
           return QStringLiteral("%1 (%2 cores)").arg(processorName()).arg(QThread::idealThreadCount());
         }},
        {soCmpDisplayMode, mtLog_CmpDisplayMode,
         [](const ReportContext&) {
           // The cast gives null both without an application object and with a console-only one;
           // primaryScreen is asked only when a GUI application exists.
           const QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                  ? QGuiApplication::primaryScreen()
                                  : nullptr;
           return s ? QStringLiteral("%1 x %2, %3 bit").arg(s->size().width()).arg(s->size().height()).arg(s->depth())
                    : QString();
         }},
        {soCmpDisplayDPI, mtLog_CmpDisplayDPI, [](const ReportContext&) {
           const QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                  ? QGuiApplication::primaryScreen()
                                  : nullptr;
           return s ? QString::number(qRound(s->logicalDotsPerInch())) : QString();
         }}}},
      {mtLog_OSHeader,
       {{soOSType, mtLog_OSType, [](const ReportContext&) { return QSysInfo::prettyProductName(); }},
        {soOSBuildN, mtLog_OSBuildN,
         [](const ReportContext&) { return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(); }},
        {soOSLanguage, mtLog_OSLanguage, [](const ReportContext&) { return QLocale::system().name(); }},
        {soOSCharset, mtLog_OSCharset,
         [](const ReportContext&) { return QString::fromLatin1(::nl_langinfo(CODESET)); }}}},
  };
  return sections;
}

// Pads the labels to the longest one so that the colons line up: with "Type" and "Message" the
// width is 7, and "Type" gets three blanks before " : ". The underline is one longer than the
// header to cover its colon. No fields give an empty text, which buildReport uses to leave out the
// whole section.
QString sectionText(const QString& header, const QList<QPair<QString, QString>>& fields) {
  if (fields.isEmpty()) return {};
  int width = 0;
  for (const auto& f : fields) width = std::max(width, static_cast<int>(f.first.size()));
  QString text = header + QLatin1Char(':') + kCrLf + QString(header.size() + 1, QLatin1Char('-')) + kCrLf;
  for (const auto& f : fields) text += QStringLiteral("  ") + f.first.leftJustified(width) + QStringLiteral(" : ") + f.second + kCrLf;
  return text;
}

// A short identifier of where an exception came from: equal for the same
// exception type raised at the same place of the same program version.
QString bugId(const TEurekaExceptionRecord& record) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(record.ClassName.toUtf8());
  // Five rows at most go into the hash, fewer when the stack is shorter.
  for (int i = 0; i < std::min<int>(5, record.CallStack.size()); ++i) {
    const TEurekaStackRow& row = record.CallStack[i];
    hash.addData(row.ModuleName.toUtf8());
    // The offset within the module is hashed, not the address, because modules may be loaded
    // elsewhere in each run. Address 0x7F10001234 in a module at 0x7F10000000 adds 0x1234, as the
    // decimal text "4660", in whichever run it happens.
    hash.addData(QByteArray::number(static_cast<qulonglong>(row.Address - row.ModuleBase)));
  }
  // Eight of the 40 hex digits are kept, which is 32 bits: short enough to quote, though two
  // different places can in principle share an id.
  return QString::fromLatin1(hash.result().toHex().left(8).toUpper());
}

// ---------------------------------------------------------------------------
// Fatal signals

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler writes besides the stack, rendered beforehand.
char gSignalLogPath[4096];
char gSignalReportHead[2048];   // separator, application section, exception header
char gSignalDateLabel[128];
char gSignalTypeLabel[128];
char gSignalAddressLabel[128];
char gSignalStackHeader[256];

// Fills one of the fixed buffers the signal handler reads. A text longer than size - 1 bytes is
// cut, and the terminator is always written, so the handler can rely on finding the end; size must
// be at least 1.
void copyInto(char* target, size_t size, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const size_t n = std::min(size - 1, static_cast<size_t>(bytes.size()));
  std::memcpy(target, bytes.constData(), n);
  target[n] = '\0';
}

void writeRaw(int fd, const char* text) { callstack::writeSignalSafe(fd, text); }

// Formats without the standard library's formatting functions, which are not async-signal-safe.
// Digits come out lowest first and are then reversed: 7 with width 2 collects '7', '0' and is
// written as "07". The loop runs at least once, so zero still gives a digit; width must stay below
// 24 to leave room for the terminator.
void writeNumber(int fd, unsigned long value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  writeRaw(fd, out);
}

// The current time in UTC as "yyyy-MM-dd HH:mm:ss UTC" (localtime is not
// safe in a signal handler).
void writeUtcNow(int fd) {
  const long long secs = static_cast<long long>(::time(nullptr));
  long long days = secs / 86400;
  const long long rest = secs % 86400;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  days += 719468;
  // The shift above makes day 0 the 1st of March of year 0, so a leap day falls at the end of its
  // year. An era is 400 years or 146097 days. For 2000-03-01, day 11017 becomes 730485, which is
  // era 5 with day-of-era 0, and the steps below give year 2000, month 3, day 1.
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here, so 0 is March and 10 is January; the next two lines turn this
  // into the usual day and month.
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so they need one more.
  // For 1970-01-01, yoe is 369 and era is 4, which gives 369 + 1600 + 1 = 1970.
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  writeNumber(fd, static_cast<unsigned long>(y), 4);
  writeRaw(fd, "-");
  writeNumber(fd, static_cast<unsigned long>(m), 2);
  writeRaw(fd, "-");
  writeNumber(fd, static_cast<unsigned long>(d), 2);
  writeRaw(fd, " ");
  writeNumber(fd, static_cast<unsigned long>(rest / 3600), 2);
  writeRaw(fd, ":");
  writeNumber(fd, static_cast<unsigned long>(rest / 60 % 60), 2);
  writeRaw(fd, ":");
  writeNumber(fd, static_cast<unsigned long>(rest % 60), 2);
  writeRaw(fd, " UTC");
}

// Returns string literals only, so the signal handler can call it without allocating.
const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "signal";
  }
}

void writeAddress(int fd, const void* address) {
  char buffer[19];
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  // Takes four bits at a time from the top: the shift runs from 60 down to 0, so 16 digits always
  // result, in the same form as hexAddress gives.
  for (int i = 0; i < 16; ++i) buffer[i] = "0123456789ABCDEF"[(value >> (60 - 4 * i)) & 0xF];
  buffer[16] = '\0';
  writeRaw(fd, buffer);
}

// The report's folder is made when the first report goes into it, never at
// start-up; mkdir is safe to call from a signal handler.
void makeParentFoldersSignalSafe(const char* path) {
  char folder[sizeof gSignalLogPath];
  std::size_t n = 0;
  while (path[n] != '\0' && n + 1 < sizeof folder) {
    folder[n] = path[n];
    ++n;
  }
  folder[n] = '\0';
  // Cuts the path at each slash in turn and makes the folder up to there: "/a/b/x.elf" tries "/a"
  // and then "/a/b". Starting at 1 skips the root, and the file name is never made a folder
  // because no slash follows it. Results are ignored, since existing folders fail too; the open
  // that follows decides.
  for (std::size_t i = 1; i < n; ++i) {
    if (folder[i] != '/') continue;
    folder[i] = '\0';
    ::mkdir(folder, 0700);
    folder[i] = '/';
  }
}

// Tries the open first and makes folders only when the path does not exist, then tries once more.
// O_APPEND keeps earlier reports, and mode 0600 lets only the owner read a newly made file.
int openSignalLog() {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = ::open(gSignalLogPath, flags, 0600);
  if (fd < 0 && errno == ENOENT) {
    makeParentFoldersSignalSafe(gSignalLogPath);
    fd = ::open(gSignalLogPath, flags, 0600);
  }
  return fd;
}

// Runs on the thread that got the signal, possibly with the heap or a lock in a broken state, so
// it must not allocate, lock or use Qt. The signal is blocked while its handler runs, so the raise
// at the end takes effect when the handler returns; by then the default action is back and ends
// the process.
void onFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const int fd = openSignalLog();
  if (fd >= 0) {
    writeRaw(fd, gSignalReportHead);
    writeRaw(fd, gSignalDateLabel);
    writeUtcNow(fd);
    writeRaw(fd, "\r\n");
    writeRaw(fd, gSignalTypeLabel);
    writeRaw(fd, signalName(sig));
    writeRaw(fd, "\r\n");
    // SIGABRT comes from abort or another explicit request, not from a memory access, so si_addr
    // has no address to report.
    if (sig != SIGABRT) {
      writeRaw(fd, gSignalAddressLabel);
      writeAddress(fd, info ? info->si_addr : nullptr);
      writeRaw(fd, "\r\n");
    }
    writeRaw(fd, gSignalStackHeader);
    callstack::writeStackSignalSafe(fd, 0);
    writeRaw(fd, "\r\n");
    ::close(fd);
  }
  writeRaw(STDERR_FILENO, "Fatal ");
  writeRaw(STDERR_FILENO, signalName(sig));
  writeRaw(STDERR_FILENO, "; report written to ");
  writeRaw(STDERR_FILENO, gSignalLogPath);
  writeRaw(STDERR_FILENO, "\n");
  errno = savedErrno;
  // End the process with the signal itself, so its parent sees the real cause.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installFatalSignalHandlers() {
  // A stack overflow, on this thread or any started later, still gets its report.
  installAltSignalStackOnThisThread();
  installAltSignalStackOnNewThreads();
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  // SA_ONSTACK makes the handler use the alternate stacks set up above, since an overflowed stack
  // has no room for it. SA_RESETHAND restores the default action on entry, so the same signal
  // raised by a fault in the handler ends the process instead of entering it again.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

// Reports the current exception, or a null one when terminate was called without any. The flag
// lets only the first call report: a terminate caused by the reporting itself goes straight on to
// abort instead of recursing.
[[noreturn]] void onTerminate() {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    TCrashReporter::instance().handleException(std::current_exception(), true);
  }
  // The report is written; abort must not write a second one.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

bool onUserInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // The cast fails for a missing application object as well as for a console-only one, and the
  // test then stops before app is dereferenced.
  return qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

// ---------------------------------------------------------------------------

QString TEurekaModuleOptions::Text(TMessageType type) const { return CustomizedTexts[static_cast<size_t>(type)]; }

TEurekaModuleOptions TEurekaModuleOptions::Defaults() {
  TEurekaModuleOptions o;
  // soCustomData is the last enumerator, so the loop covers them all; an option added after it
  // would be off by default unless this bound moves too.
  for (int i = 0; i <= soCustomData; ++i) o.ShowOptions.Include(static_cast<TShowOption>(i));
  o.LogOptions = {loSaveModulesAndProcessesSections, loSaveAssemblerAndCPUSections};
  o.ExceptionDialogOptions = {edoShowDetailsButton, edoShowSendErrorReportOption, edoShowCopyToClipOption,
                              edoAttachScreenshotChecked, edoShowAttachScreenshotOption, edoUseEurekaLogLookAndFeel,
                              edoShowInDetailedMode};
  o.EMailSendMode = esmNoSend;
  o.ExceptionDialogType = edtMessageBox;
  return o;
}

// Gives one row per address in the order received, so row 0 stays the innermost call. An address
// that cannot be resolved still gets a row, so no call goes missing from the list.
TEurekaStackList BuildStackList(const std::vector<callstack::Address>& addresses) {
  TEurekaStackList list;
  for (callstack::Address a : addresses) {
    const callstack::Frame frame = callstack::resolve(a);
    TEurekaStackRow row;
    row.Address = a;
    row.ModulePath = frame.modulePath;
    row.ModuleName = QFileInfo(frame.modulePath).fileName();
    row.ModuleBase = frame.moduleBase;
    if (!frame.function.isEmpty()) {
      callstack::splitFunctionName(frame.function, row.ClassName, row.ProcedureName);
      row.DebugDetail = ddProcedure;
    } else {
      // The detail level falls back in steps: function known, only the module known, nothing but
      // the address known.
      row.DebugDetail = frame.modulePath.isEmpty() ? ddNone : ddModule;
    }
    list.append(row);
  }
  return list;
}

QString StackListAsText(const TEurekaStackList& list, const TEurekaModuleOptions& options) {
  const QStringList headers = {options.Text(mtCallStack_Address), options.Text(mtCallStack_Name),
                               options.Text(mtCallStack_Unit),    options.Text(mtCallStack_Class),
                               options.Text(mtCallStack_Procedure), options.Text(mtCallStack_Line)};
  QList<QStringList> rows;
  for (const TEurekaStackRow& r : list) {
    rows.append({hexAddress(r.Address), r.ModuleName, r.UnitName, r.ClassName, r.ProcedureName,
                 r.Line > 0 ? QStringLiteral("%1[%2]").arg(r.Line).arg(r.LineOffset) : QString()});
  }
  QList<int> widths;
  for (const QString& h : headers) widths.append(static_cast<int>(h.size()));
  for (const QStringList& row : rows) {
    // The width list has one entry per header, so each row must have no more cells than there are
    // headers. A column added above needs both its header and its cell.
    for (int i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], static_cast<int>(row[i].size()));
  }
  const auto line = [&](const QStringList& cells) {
    QString text = QStringLiteral("|");
    for (int i = 0; i < cells.size(); ++i) text += cells[i].leftJustified(widths[i]) + QLatin1Char('|');
    return text + kCrLf;
  };
  QString text = line(headers);
  // The rule is as long as a table line: 1 for the leading bar, then each width plus its closing
  // bar. Two columns of 16 and 4 would give 1 + 17 + 5 = 23.
  int total = 1;
  for (int w : widths) total += w + 1;
  text += QString(total, QLatin1Char('-')) + kCrLf;
  for (const QStringList& row : rows) text += line(row);
  return text;
}

TCrashReporter& TCrashReporter::instance() {
  static TCrashReporter* reporter = new TCrashReporter;  // never destroyed: reports may come during exit
  return *reporter;
}

TCrashReporter::TCrashReporter() : options_(TEurekaModuleOptions::Defaults()) {}

// Takes effect once; later calls return at the check. The two preparing calls come before the
// handlers are installed because a signal may arrive right after that, and its handler can only
// use what is already rendered.
void TCrashReporter::activate() {
  std::lock_guard lock(mutex_);
  if (active_) return;
  active_ = true;
  callstack::prepareForSignalHandlers();
  prepareFatalSignalReport();
  std::set_terminate(onTerminate);
  installFatalSignalHandlers();
}

// Waits for a report in progress on another thread, so the hook is not replaced while it runs. An
// empty hook turns the notification off.
void TCrashReporter::setNotifyHook(NotifyHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// With OutputPath "/tmp/a.elf" that file is used as it is; "/tmp/logs" is taken as a folder and
// gets a file named after the application title; an empty path leads to a folder of the
// application's own under the XDG state folder.
QString TCrashReporter::logFilePath() const {
  std::lock_guard lock(mutex_);
  const QString name = applicationTitle() + QStringLiteral(".elf");
  const QString output = options_.OutputPath;
  if (output.endsWith(QStringLiteral(".elf"), Qt::CaseInsensitive)) return output;
  if (!output.isEmpty()) return QDir(output).filePath(name);
  return QDir(xdg::stateHome()).filePath(QStringLiteral("Vanto Software/") + applicationTitle() + QLatin1Char('/') + name);
}

QString TCrashReporter::lastReport() const {
  std::lock_guard lock(mutex_);
  return lastReport_;
}

// Does the work that is forbidden in a signal handler, such as building strings and looking up the
// path, and leaves the results in the global buffers. It locks the mutex that activate already
// holds, and logFilePath locks it once more, which only a recursive mutex allows.
void TCrashReporter::prepareFatalSignalReport() {
  std::lock_guard lock(mutex_);
  const QString path = logFilePath();
  copyInto(gSignalLogPath, sizeof gSignalLogPath, path);
  const QString app = options_.Text(mtLog_AppHeader);
  const QString version = options_.Text(mtLog_AppVersionNumber);
  // The head ends with the header and underline of the exception section but none of its fields;
  // the handler adds date, type and address lines, whose values are known only when the signal
  // comes.
  const QString head =
      kReportSeparator + kCrLf +
      sectionText(app, {{version, programVersionInfo().fileVersion},
                        {options_.Text(mtLog_AppName), applicationTitle()}}) +
      kCrLf + options_.Text(mtLog_ExcHeader) + QLatin1Char(':') + kCrLf +
      QString(options_.Text(mtLog_ExcHeader).size() + 1, QLatin1Char('-')) + kCrLf;
  copyInto(gSignalReportHead, sizeof gSignalReportHead, head);
  const auto label = [&](TMessageType t) { return QStringLiteral("  ") + options_.Text(t) + QStringLiteral(" : "); };
  copyInto(gSignalDateLabel, sizeof gSignalDateLabel, label(mtLog_ExcDate));
  copyInto(gSignalTypeLabel, sizeof gSignalTypeLabel, label(mtLog_ExcType));
  copyInto(gSignalAddressLabel, sizeof gSignalAddressLabel, label(mtLog_ExcAddress));
  copyInto(gSignalStackHeader, sizeof gSignalStackHeader,
           kCrLf + options_.Text(mtDialog_CallStackHeader) + QLatin1Char(':') + kCrLf);
}

void TCrashReporter::resetForTest() {
  std::lock_guard lock(mutex_);
  options_ = TEurekaModuleOptions::Defaults();
  hook_ = nullptr;
  lastReport_.clear();
  // With the counts gone, the next report of any id starts at 1 again.
  countById_.clear();
}

// Describes the exception and finds the best stack for it. A null exception is allowed: class name
// and message stay empty and the stack is the one of this call.
TEurekaExceptionRecord TCrashReporter::makeRecord(std::exception_ptr exception, bool fatal) {
  TEurekaExceptionRecord record;
  record.ExceptionObject = exception;
  record.Fatal = fatal;
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  if (exception) {
    try {
      // An exception_ptr cannot be inspected directly; rethrowing it here and catching it is what
      // gives access to the object and its type.
      std::rethrow_exception(exception);
    } catch (const std::exception& e) {
      // The cast to void gives the address of the complete object, whichever base class the
      // reference names, so it can be compared with the address noted at the throw.
      object = dynamic_cast<const void*>(&e);
      type = &typeid(e);
      record.IsStdException = true;
      record.IsOutOfMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
      record.Message = QString::fromUtf8(e.what());
    } catch (...) {
      // Works only inside the handler, while the exception is current. The type_info itself lives
      // as long as the program, so the pointer stays usable after the catch.
      type = abi::__cxa_current_exception_type();
    }
    record.ClassName = type ? callstack::demangle(type->name()) : QString();
  }
  // The stack of the throw point when the exception was thrown on this
  // thread; else the stack of the place that reports it.
  callstack::ThrownException thrown;
  // The last noted throw may belong to another exception, for instance when one was thrown and
  // handled in between. Types must match, and for a std::exception the object address as well; for
  // other objects no address is known, so the type has to be enough.
  const bool sameException = callstack::lastThrown(thrown) && thrown.type && type && *thrown.type == *type &&
                             (!record.IsStdException || thrown.object == object);
  if (sameException) {
    record.CallStack = BuildStackList(thrown.stack);
  } else {
    const std::vector<callstack::Address> here = callstack::capture(2);
    record.CallStack = BuildStackList(here);
    if (exception) {
      // Notes this exception with the stack found here, so a later lookup of the last thrown
      // exception can match it again.
      thrown = {object, type, record.ClassName, record.IsStdException, record.Message, here};
      callstack::setLastThrown(thrown);
    }
  }
  return record;
}

// Needs CurrentModuleOptions to be set, as handleException does, and must run under the mutex
// because it changes countById_.
QString TCrashReporter::buildReport(const TEurekaExceptionRecord& record) {
  const TEurekaModuleOptions& o = *record.CurrentModuleOptions;
  const QString id = bugId(record);
  // A new id is inserted with 0 and raised to 1, so the count in the text includes this report.
  const int count = ++countById_[id];
  const ReportContext context{record, id, count};
  QString report = kReportSeparator + kCrLf;
  for (const Section& section : reportSections()) {
    QList<QPair<QString, QString>> fields;
    for (const Field& f : section.fields) {
      // The value function is called only for a field that is switched on, so a hidden field is
      // never even read from the system.
      if (o.ShowOptions.Contains(f.option)) fields.append({o.Text(f.label), f.value(context)});
    }
    const QString text = sectionText(o.Text(section.header), fields);
    if (!text.isEmpty()) report += text + kCrLf;
  }
  report += o.Text(mtDialog_CallStackHeader) + QLatin1Char(':') + kCrLf + StackListAsText(record.CallStack, o);
  if (o.LogOptions.Contains(loSaveModulesAndProcessesSections)) {
    // The modules of the stack, with the load address that turns a stack
    // address into a position in the module's file.
    QStringList seen;
    QList<QPair<QString, QString>> modules;
    for (const TEurekaStackRow& row : record.CallStack) {
      // Lists a module once, at its first appearance in the stack, and skips rows whose address
      // belongs to no known module.
      if (row.ModulePath.isEmpty() || seen.contains(row.ModulePath)) continue;
      seen << row.ModulePath;
      modules.append({hexAddress(row.ModuleBase), row.ModulePath});
    }
    report += kCrLf + sectionText(o.Text(mtDialog_ModulesHeader), modules);
  }
  return report;
}

void TCrashReporter::appendToLog(const QString& report, const TEurekaModuleOptions& options) {
  const QString path = logFilePath();
  makePrivateFolder(QFileInfo(path).path());
  QFile file(path);
  if (options.LogOptions.Contains(loDeleteLogAtVersionChange) && file.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Matches the version line as sectionText writes it, with the padding blanks before the colon.
    // From "  Version : 1.2.0" with its CR LF it captures "1.2.0", since the CR counts as white
    // space. The label is escaped because it may contain characters that are special in a pattern.
    const QRegularExpression versionLine(QStringLiteral("^  %1 *: (\\S*)")
                                             .arg(QRegularExpression::escape(options.Text(mtLog_AppVersionNumber))),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = versionLine.match(text);
    // Compares the first version line in the file, which belongs to its oldest report. A file
    // without such a line is kept.
    if (m.hasMatch() && m.captured(1) != programVersionInfo().fileVersion) QFile::remove(path);
  }
  // Made for its owner only before anything is in it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // The mode given to open counts only when the file is created; fchmod also narrows a file that
  // already existed with wider rights.
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write((report + kCrLf).toUtf8());
}

// Shows the dialog chosen by the options and, if the user agrees, hands over the log. The report
// must already be in the log file by now, because that file is the attachment.
void TCrashReporter::showDialog(const TEurekaExceptionRecord& record, const QString& report) {
  const TEurekaModuleOptions& o = *record.CurrentModuleOptions;
  if (o.ExceptionDialogType == edtNone) return;
  const bool offerSending =
      o.EMailSendMode != esmNoSend && o.ExceptionDialogOptions.Contains(edoShowSendErrorReportOption);
  const bool sendChecked = o.ExceptionDialogOptions.Contains(edoSendErrorReportChecked);
  Prompt prompt;
  prompt.icon = PromptIcon::Error;
  if (o.ExceptionDialogOptions.Contains(edoShowDetailsButton)) prompt.details = report;
  bool send = false;
  switch (o.ExceptionDialogType) {
    // The plain message box shows no details and offers no sending, so send stays false. An
    // exception without a message is shown by its class name, so the box is not empty.
    case edtMessageBox: {
      prompt.title = o.Text(mtErrorMsgCaption);
      prompt.content = record.Message.isEmpty() ? record.ClassName : record.Message;
      prompt.details.clear();
      Prompter::current().ask(prompt);
      break;
    }
    case edtMSClassic: {
      prompt.title = applicationTitle();
      prompt.instruction = o.Text(mtMSDialog_ErrorMsgCaption);
      QStringList content;
      if (!record.Message.isEmpty()) content << record.Message;
      if (offerSending) content << o.Text(mtMSDialog_PleaseCaption) << o.Text(mtMSDialog_DescriptionCaption);
      if (!prompt.details.isEmpty()) {
        content << o.Text(mtMSDialog_SeeDetailsCaption) + QLatin1Char(' ') + o.Text(mtMSDialog_SeeClickCaption);
      }
      prompt.content = content.join(QStringLiteral("\n\n"));
      if (offerSending) {
        prompt.customButtons = {o.Text(mtMSDialog_SendButtonCaption), o.Text(mtMSDialog_NoSendButtonCaption)};
        // Button 0 sends and button 1 does not; the option only chooses which one is preselected.
        // The order of customButtons must stay in step with this and with the test for 0 below.
        prompt.defaultCustomButton = sendChecked ? 0 : 1;
        send = Prompter::current().ask(prompt).customButton == 0;
      } else {
        prompt.customButtons = {o.Text(mtDialog_OKButtonCaption)};
        Prompter::current().ask(prompt);
      }
      break;
    }
    case edtEurekaLog: {
      prompt.title = o.Text(mtDialog_Caption);
      prompt.instruction = o.Text(mtDialog_ErrorMsgCaption);
      prompt.content = record.Message;
      prompt.customButtons = {o.Text(mtDialog_OKButtonCaption)};
      if (offerSending) {
        prompt.verificationText = o.Text(mtDialog_SendMessage);
        prompt.verificationChecked = sendChecked;
      }
      // Without an offer to send there is no check box, so its state in the answer must not count
      // as consent.
      send = Prompter::current().ask(prompt).verificationChecked && offerSending;
      break;
    }
    case edtNone: break;
  }
  if (!send) return;
  MailMessage mail;
  mail.subject = o.EMailSubject;
  // Empty parts are dropped, so "a;;b;" gives just two recipients.
  mail.to = o.EMailAddresses.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  mail.attachments = {logFilePath()};
  const int result = MailHandOver::current().send(mail);
  // Cancelled by the user in the mail program: nothing to complain about.
  if (result != MAIL_SUCCESS && result != MAIL_USER_ABORT) {
    Prompt failure;
    failure.title = o.Text(mtErrorMsgCaption);
    failure.content = o.Text(mtSend_FailureMsg);
    failure.icon = PromptIcon::Error;
    Prompter::current().ask(failure);
  }
}

// The order matters: the hook runs before the text is built, so its changes show up in it, and the
// log is written before the dialog, so the report is kept even if the user ends the program there.
void TCrashReporter::handleException(std::exception_ptr exception, bool fatal) noexcept {
  try {
    std::lock_guard lock(mutex_);
    ++depth_;
    // Lowers depth_ on every way out, exceptions included. Being declared after the lock, it is
    // destroyed first, so the counter changes only while the mutex is held. A report started from
    // the hook or the dialog on the same thread sees depth 2: it is logged but opens no second
    // dialog.
    struct DepthGuard {
      int& d;
      ~DepthGuard() { --d; }
    } guard{depth_};

    // A copy for this exception alone, so what the hook changes through the record does not carry
    // over to later ones. The record points to this local and must not be used after the call.
    TEurekaModuleOptions options = options_;
    TEurekaExceptionRecord record = makeRecord(exception, fatal);
    record.CurrentModuleOptions = &options;
    // An exception thrown by the hook is dropped here, and the report goes on with the record as
    // the hook left it.
    if (hook_) {
      try {
        hook_(record);
      } catch (...) {
      }
    }
    const QString report = buildReport(record);
    lastReport_ = report;
    appendToLog(report, options);
    // One dialog at a time, only where a user can see it.
    if (active_ && depth_ == 1 && onUserInterfaceThread()) showDialog(record, report);
  } catch (...) {
    // A reporter that fails must not take the program down with it.
  }
}

}  // namespace platform
