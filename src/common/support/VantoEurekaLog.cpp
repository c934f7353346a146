/*
 * Sets up the crash reporter, steers how it reacts to an exception, and renders call stacks and
 * last-error texts. InitializeVantoEurekaLog fills the options and installs
 * HandleCrashReportException as the notify hook. An exception that escapes a Qt event handler is
 * caught in TCrashReportingApplication::notify and passed to the TCrashReporter singleton, and the
 * hook may then change the dialog and mail options. The TEurekaUtils functions work from the
 * recorded last exception or a fresh stack capture. The options of the singleton are the state
 * that set-up, text rendering and switching off share.
 */
#include "common/support/VantoEurekaLog.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoVersion.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace platform;

namespace {

// The program's string table for the crash reporter.
struct SlotText {
  // Index into CustomizedTexts, so the order of the table's rows does not matter.
  TMessageType slot;
  const char* text;
};

const SlotText kCrashReportTexts[] = {
    {mtInformationMsgCaption, "Information."},
    {mtQuestionMsgCaption, "Question."},
    {mtErrorMsgCaption, "Error."},
    {mtDialog_Caption, "Error occurred"},
    {mtDialog_ErrorMsgCaption,
     "An error has occurred during program execution.\r\nPlease read the following information for further details."},
    {mtDialog_GeneralCaption, "General"},
    {mtDialog_GeneralHeader, "General Information"},
    {mtDialog_CallStackCaption, "Call Stack"},
    {mtDialog_CallStackHeader, "Call Stack Information"},
    {mtDialog_ModulesCaption, "Modules"},
    {mtDialog_ModulesHeader, "Modules Information"},
    {mtDialog_ProcessesCaption, "Processes"},
    {mtDialog_ProcessesHeader, "Processes Information"},
    {mtDialog_AsmCaption, "Assembler"},
    {mtDialog_AsmHeader, "Assembler Information"},
    {mtDialog_CPUCaption, "CPU"},
    {mtDialog_CPUHeader, "CPU Information"},
    {mtDialog_OKButtonCaption, "&OK"},
    {mtDialog_TerminateButtonCaption, "&Terminate"},
    {mtDialog_RestartButtonCaption, "&Restart"},
    {mtDialog_DetailsButtonCaption, "&Details"},
    {mtDialog_CustomButtonCaption, "&Help"},
    {mtDialog_SendMessage, "&Send this error via Internet"},
    {mtDialog_ScreenshotMessage, "&Attach a Screenshot image"},
    {mtDialog_CopyMessage, "&Copy to Clipboard"},
    {mtDialog_SupportMessage, "Go to the Support Page"},
    {mtMSDialog_ErrorMsgCaption, "The application has encountered a problem. We are sorry for the inconvenience."},
    {mtMSDialog_RestartCaption, "Restart application."},
    {mtMSDialog_TerminateCaption, "Terminate application."},
    {mtMSDialog_PleaseCaption, "Please tell us about this problem."},
    {mtMSDialog_DescriptionCaption,
     "We have created an error report that you can send to us. We will treat this report as confidential and "
     "anonymous."},
    {mtMSDialog_SeeDetailsCaption, "To see what data the error report contains,"},
    {mtMSDialog_SeeClickCaption, "click here."},
    {mtMSDialog_HowToReproduceCaption, "What were you doing when the problem happended (optional)?"},
    {mtMSDialog_EmailCaption, "Email address (optional):"},
    {mtMSDialog_SendButtonCaption, "&Send Error Report"},
    {mtMSDialog_NoSendButtonCaption, "&Don't Send"},
    {mtLog_AppHeader, "Application"},
    {mtLog_AppStartDate, "Start Date"},
    {mtLog_AppName, "Name/Description"},
    {mtLog_AppVersionNumber, "Version Number"},
    {mtLog_AppParameters, "Parameters"},
    {mtLog_AppCompilationDate, "Compilation Date"},
    {mtLog_AppUpTime, "Up Time"},
    {mtLog_ExcHeader, "Exception"},
    {mtLog_ExcDate, "Date"},
    {mtLog_ExcAddress, "Address"},
    {mtLog_ExcModuleName, "Module Name"},
    {mtLog_ExcModuleVersion, "Module Version"},
    {mtLog_ExcType, "Type"},
    {mtLog_ExcMessage, "Message"},
    {mtLog_ExcID, "ID"},
    {mtLog_ExcCount, "Count"},
    {mtLog_ExcStatus, "Status"},
    {mtLog_ExcNote, "Note"},
    {mtLog_UserHeader, "User"},
    {mtLog_UserID, "ID"},
    {mtLog_UserName, "Name"},
    {mtLog_UserEmail, "Email"},
    {mtLog_UserCompany, "Company"},
    {mtLog_UserPrivileges, "Privileges"},
    {mtLog_ActCtrlsHeader, "Active Controls"},
    {mtLog_ActCtrlsFormClass, "Form Class"},
    {mtLog_ActCtrlsFormText, "Form Text"},
    {mtLog_ActCtrlsControlClass, "Control Class"},
    {mtLog_ActCtrlsControlText, "Control Text"},
    {mtLog_CmpHeader, "Computer"},
    {mtLog_CmpName, "Name"},
    {mtLog_CmpTotalMemory, "Total Memory"},
    {mtLog_CmpFreeMemory, "Free Memory"},
    {mtLog_CmpTotalDisk, "Total Disk"},
    {mtLog_CmpFreeDisk, "Free Disk"},
    {mtLog_CmpSystemUpTime, "System Up Time"},
    {mtLog_CmpProcessor, "Processor"},
    {mtLog_CmpDisplayMode, "Display Mode"},
    {mtLog_CmpDisplayDPI, "Display DPI"},
    {mtLog_CmpVideoCard, "Video Card"},
    {mtLog_CmpPrinter, "Printer"},
    {mtLog_OSHeader, "Operating System"},
    {mtLog_OSType, "Type"},
    {mtLog_OSBuildN, "Build #"},
    {mtLog_OSUpdate, "Update"},
    {mtLog_OSLanguage, "Language"},
    {mtLog_OSCharset, "Charset"},
    {mtLog_NetHeader, "Network"},
    {mtLog_NetIP, "IP Address"},
    {mtLog_NetSubmask, "Submask"},
    {mtLog_NetGateway, "Gateway"},
    {mtLog_NetDNS1, "DNS 1"},
    {mtLog_NetDNS2, "DNS 2"},
    {mtLog_NetDHCP, "DHCP"},
    {mtLog_CustInfoHeader, "Custom Information"},
    {mtCallStack_Address, "Address"},
    {mtCallStack_Name, "Module"},
    {mtCallStack_Unit, "Unit"},
    {mtCallStack_Class, "Class"},
    {mtCallStack_Procedure, "Procedure/Method"},
    {mtCallStack_Line, "Line"},
    {mtCallStack_MainThread, "Main"},
    {mtCallStack_ExceptionThread, "Exception Thread"},
    {mtCallStack_RunningThread, "Running Thread"},
    {mtCallStack_CallingThread, "Calling Thread"},
    {mtCallStack_ThreadID, "ID"},
    {mtCallStack_ThreadPriority, "Priority"},
    {mtCallStack_ThreadClass, "Class"},
    {mtCallStack_LeakCaption, "Memory Leak"},
    {mtCallStack_LeakData, "Data"},
    {mtCallStack_LeakType, "Type"},
    {mtCallStack_LeakSize, "Total size"},
    {mtCallStack_LeakCount, "Count"},
    {mtSendDialog_Caption, "Send."},
    {mtSendDialog_Message, "Message"},
    {mtSendDialog_Resolving, "Resolving DNS..."},
    {mtSendDialog_Login, "Login..."},
    {mtSendDialog_Connecting, "Connecting with server..."},
    {mtSendDialog_Connected, "Connected with server."},
    {mtSendDialog_Sending, "Sending message..."},
    {mtSendDialog_Sent, "Message sent."},
    {mtSendDialog_SelectProject, "Select project..."},
    {mtSendDialog_Searching, "Searching..."},
    {mtSendDialog_Modifying, "Modifying..."},
    {mtSendDialog_Disconnecting, "Disconnecting..."},
    {mtSendDialog_Disconnected, "Disconnected."},
    {mtReproduceDialog_Caption, "Request"},
    {mtReproduceDialog_Request, "Please describe the steps to reproduce the error:"},
    {mtReproduceDialog_OKButtonCaption, "&OK"},
    {mtModules_Handle, "Handle"},
    {mtModules_Name, "Name"},
    {mtModules_Description, "Description"},
    {mtModules_Version, "Version"},
    {mtModules_Size, "Size"},
    {mtModules_LastModified, "Modified"},
    {mtModules_Path, "Path"},
    {mtProcesses_ID, "ID"},
    {mtProcesses_Name, "Name"},
    {mtProcesses_Description, "Description"},
    {mtProcesses_Version, "Version"},
    {mtProcesses_Memory, "Memory"},
    {mtProcesses_Priority, "Priority"},
    {mtProcesses_Threads, "Threads"},
    {mtProcesses_Path, "Path"},
    {mtCPU_Registers, "Registers"},
    {mtCPU_Stack, "Stack"},
    {mtCPU_MemoryDump, "Memory Dump"},
    {mtSend_SuccessMsg, "The message was sent successfully."},
    {mtSend_FailureMsg, "Sorry, sending the message didn't work."},
    {mtSend_BugClosedMsg, "These BUG is just closed.\r\nContact the program support to obtain an update."},
    {mtSend_UnknownErrorMsg, "Unknown error."},
    {mtSend_InvalidLoginMsg, "Invalid login request."},
    {mtSend_InvalidSearchMsg, "Invalid search request."},
    {mtSend_InvalidSelectionMsg, "Invalid selection request."},
    {mtSend_InvalidInsertMsg, "Invalid insert request."},
    {mtSend_InvalidModifyMsg, "Invalid modify request."},
    {mtException_LeakMultiFree, "Multi Free memory leak."},
    {mtException_LeakMemoryOverrun, "Memory Overrun leak."},
    {mtException_AntiFreeze, "The application seems to be frozen."},
    {mtInvalidEmailMsg, "Invalid email."},
};
// This compares the number of rows only: a slot listed twice would hide one that is left out, so a
// new message type needs a row of its own.
static_assert(std::size(kCrashReportTexts) == mtMessageTypeCount, "every text slot has its text");

// Builds older than this send no crash reports.
constexpr int kMailingDays = 180;

// A reference to the reporter's live options: what is written through it takes effect for the
// whole program.
TEurekaModuleOptions& currentOptions() { return TCrashReporter::instance().options(); }

// The current options with the program's texts in every slot left empty
// (the reporter may not have been set up, as in a tool or a test).
TEurekaModuleOptions currentOptionsWithTexts() {
  // Works on a copy, so filling the gaps leaves the reporter's own options as they are.
  TEurekaModuleOptions o = currentOptions();
  for (const SlotText& t : kCrashReportTexts) {
    QString& text = o.CustomizedTexts[static_cast<size_t>(t.slot)];
    if (text.isEmpty()) text = QString::fromUtf8(t.text);
  }
  return o;
}

}  // namespace

// The order matters: ConfigureCrashReporting and LocalizeCrashReportTexts return at once while the
// reporter is not active, so activate comes first. The hook is installed last, when options and
// texts are in place.
void InitializeVantoEurekaLog() {
  TCrashReporter& reporter = TCrashReporter::instance();
  reporter.activate();
  ConfigureCrashReporting();
  LocalizeCrashReportTexts();
  reporter.prepareFatalSignalReport();
  reporter.setNotifyHook(HandleCrashReportException);
}

void ConfigureCrashReporting() {
  if (!TEurekaUtils::IsEurekaLogAvailable()) return;
  TEurekaModuleOptions& o = currentOptions();
  // Only exclusions happen in this block, so with DebugMode set these options keep what they
  // already held. The settings after the block apply in both cases.
  if (!DebugMode) {
    for (TShowOption s : {soExcAddress, soExcCount, soExcStatus, soExcNote, soUserID, soUserName, soUserEmail,
                          soUserCompany, soCmpName, soCmpVideoCard, soNetIP, soNetSubmask, soNetGateway, soNetDNS1,
                          soNetDNS2, soNetDHCP, soCustomData}) {
      o.ShowOptions.Exclude(s);
    }
    o.LogOptions.Exclude(loSaveAssemblerAndCPUSections);
    for (TExceptionDialogOption d : {edoAttachScreenshotChecked, edoShowInDetailedMode, edoUseEurekaLogLookAndFeel,
                                     edoShowAttachScreenshotOption}) {
      o.ExceptionDialogOptions.Exclude(d);
    }
  }
  // The starting value for reports; HandleCrashReportException switches a report to esmNoSend once
  // the build is too old.
  o.EMailSendMode = esmEmailClient;
  // Both values go into a single arg call, so a percent sign and digit inside the title is not
  // taken for a place marker.
  o.EMailSubject = QStringLiteral("%1 Error Log V%2").arg(applicationTitle(), TVersion::GetFileInfo(fiFileVersion));
  o.ExceptionDialogType = edtMSClassic;
  for (TExceptionDialogOption d :
       {edoSendErrorReportChecked, edoShowCopyToClipOption, edoShowDetailsButton, edoShowSendErrorReportOption}) {
    o.ExceptionDialogOptions.Include(d);
  }
  o.LogOptions.Include(loDeleteLogAtVersionChange);
}

void LocalizeCrashReportTexts() {
  if (!TEurekaUtils::IsEurekaLogAvailable()) return;
  TEurekaModuleOptions& o = currentOptions();
  // Overwrites each listed slot, even one that already has a text, unlike currentOptionsWithTexts,
  // which fills only the empty ones.
  for (const SlotText& t : kCrashReportTexts) o.CustomizedTexts[static_cast<size_t>(t.slot)] = QString::fromUtf8(t.text);
}

// Runs as the reporter's notify hook and has two outcomes. Out of memory with a visible main
// window gives a plain message box and no report dialog. Anything else, including out of memory
// without such a window, is written to the event log, and mailing is switched off for an old
// build.
void HandleCrashReportException(TEurekaExceptionRecord& ExcRecord) {
  bool outOfMemory = ExcRecord.IsOutOfMemory;
  if (!outOfMemory && ExcRecord.ExceptionObject) {
    try {
      // An exception pointer does not reveal its type, so the exception is thrown again and caught
      // by class. Other types are swallowed here because only the question of memory matters at
      // this point.
      std::rethrow_exception(ExcRecord.ExceptionObject);
    } catch (const EOutOfMemory&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  const QWidget* mainForm = TApplicationState::MainForm();
  if (outOfMemory && mainForm && mainForm->isVisible()) {
    // Captures nothing, so it can still run after this function has returned, as the queued call
    // below requires.
    const auto tellTheUser = [] {
      ShowMessageBox(applicationTitle(), QString(),
                     QStringLiteral("The application run out of memory. Please restart %1.").arg(applicationTitle()),
                     mbiError, cbOK);
    };
    // A message box belongs to the user-interface thread: a worker thread's
    // report leaves it to that thread's event loop.
    if (onUserInterfaceThread()) {
      tellTheUser();
    } else {
      // The application object receives the call, so the box opens from its thread's event loop.
      // The worker does not wait for the user's answer.
      QMetaObject::invokeMethod(QCoreApplication::instance(), tellTheUser, Qt::QueuedConnection);
    }
    // The message box takes the place of the report dialog. Returning here also skips the age
    // check and the event log entry.
    ExcRecord.CurrentModuleOptions->ExceptionDialogType = edtNone;
    return;
  }
  // Taken first: a failure to read the program file's time (a program
  // replaced while it runs) would itself become the last exception.
  const QString message = TEurekaUtils::LastErrorLogMessage(-1);
  QDateTime built;
  // When the time cannot be read, built stays invalid, the age check is passed over and the mail
  // mode is left alone.
  try {
    built = TFile::CompilationDate(runningExecutablePath());
  } catch (const Exception&) {
  }
  // The comparison is with the start of today. A build made at noon reaches its limit at noon of
  // day 180, so mailing still works on that day and stops on day 181.
  if (built.isValid() && built.addDays(kMailingDays) < QDateTime(Clock::current().today(), QTime(0, 0))) {
    ExcRecord.CurrentModuleOptions->EMailSendMode = esmNoSend;
  }
  // Written whatever the age of the build, since the check above changes only the mailing.
  WriteEventLog(message, EVENTLOG_ERROR_TYPE, 0, applicationTitle(), false);
}

// ---------------------------------------------------------------------------

QString TEurekaUtils::GetCallLocation(std::source_location Location) {
  // Gives text such as "Unit.cpp:42 Scope::Name". The directory is cut from the file name, and a
  // function without a scope appears without the "::".
  QString scope, name;
  callstack::splitFunctionName(QString::fromUtf8(Location.function_name()), scope, name);
  const QString function = scope.isEmpty() ? name : scope + QStringLiteral("::") + name;
  return QStringLiteral("%1:%2 %3")
      .arg(QFileInfo(QString::fromUtf8(Location.file_name())).fileName())
      .arg(Location.line())
      .arg(function);
}

QString TEurekaUtils::GetSourceLocation(callstack::Address pAddress) {
  // A dollar sign and sixteen upper-case hexadecimal digits, filled with zeros: 0x4a10 becomes
  // "$0000000000004A10".
  const QString address =
      QLatin1Char('$') + QStringLiteral("%1").arg(static_cast<qulonglong>(pAddress), 16, 16, QLatin1Char('0')).toUpper();
  const TEurekaStackList rows = BuildStackList({pAddress});
  // The comparison relies on the order of the detail levels. Below procedure level there are no
  // names worth printing, so the bare address is the answer.
  if (rows.isEmpty() || rows[0].DebugDetail < platform::ddProcedure) return address;
  const TEurekaStackRow& r = rows[0];
  return address + QStringLiteral(" in %1 %2.%3 line: %4 [%5]")
                       .arg(r.UnitName.isEmpty() ? r.ModuleName : r.UnitName, r.ClassName, r.ProcedureName)
                       .arg(r.Line)
                       .arg(r.LineOffset);
}

// Must not be inlined: its own frame has to be in the capture, because TrimCallstack removes rows
// from the top and would otherwise take one of the caller's.
__attribute__((noinline)) TEurekaStackList TEurekaUtils::CurrentCallStack(int pLevel, int pSize) {
  // Element 0 of the capture lies in this function.
  TEurekaStackList list = BuildStackList(callstack::capture());
  TrimCallstack(&list, pLevel, pSize);
  return list;
}

// Shortens the list in place, first at the top (the innermost calls), then at the bottom. A list
// that had rows keeps at least one, as each removal checks the size first. A null pointer is
// accepted and does nothing.
void TEurekaUtils::TrimCallstack(TEurekaStackList* pCallstack, int pLevel, int pSize) {
  if (!pCallstack) return;
  TEurekaStackList& list = *pCallstack;
  const auto dropRowsWithoutDetail = [&] {
    while (list.size() > 1 && list.first().DebugDetail == platform::ddNone) list.removeFirst();
  };
  // Level 0 already makes one pass and level 1 makes two; a negative level leaves the top alone.
  if (pLevel >= 0) {
    for (int pass = 0; pass <= pLevel; ++pass) {
      dropRowsWithoutDetail();
      // A pass can take two rows with detail: the first one if its line offset is not zero, and
      // then the one that follows. With offset 0 in the first row, only that row goes.
      if (list.size() > 1 && list.first().LineOffset != 0) list.removeFirst();
      dropRowsWithoutDetail();
      if (list.size() > 1) list.removeFirst();
    }
  }
  // Cuts the outermost callers, so the rows nearest to the point of interest stay. A size of zero
  // or less sets no limit.
  if (pSize > 0) {
    while (list.size() > pSize) list.removeLast();
  }
}

QString TEurekaUtils::CallStackAsString(const TEurekaStackList& pCallstack) {
  // Uses the completed options, so the headings are present even if the reporter was never
  // initialized.
  return StackListAsText(pCallstack, currentOptionsWithTexts());
}

QString TEurekaUtils::LastErrorCallstackAsString(int pSize) {
  callstack::ThrownException last;
  // With no exception recorded the result is an empty text.
  if (!callstack::lastThrown(last)) return {};
  TEurekaStackList list = BuildStackList(last.stack);
  // Level 0 makes a single pass, which takes off the innermost rows of the recorded stack.
  TrimCallstack(&list, 0, pSize);
  return CallStackAsString(list);
}

QString TEurekaUtils::LastErrorLogMessage(int pCallstackSize) {
  QString text = QStringLiteral("Unknown last exception class name!");
  callstack::ThrownException last;
  // Class name and message are known only for exceptions derived from std::exception; for others,
  // or when nothing was thrown, the opening text stays.
  if (callstack::lastThrown(last) && last.isStdException) {
    text = QStringLiteral("Exception Class : ") + last.typeName + QStringLiteral("\r\nException Message : ") +
           last.message;
  }
  // A negative size leaves the call stack out, as the event log entry does with -1, while 0 asks
  // for the stack without a row limit.
  if (pCallstackSize >= 0) text = JoinNonEmpty(text, LastErrorCallstackAsString(pCallstackSize), QStringLiteral("\r\n"));
  return text;
}

void TEurekaUtils::DeleteLogFile() {
  // Results are dropped: a log that is not there is as good as deleted.
  const QString name = applicationTitle() + QStringLiteral(".elf");
  const QString output = currentOptions().OutputPath;
  // OutputPath may name the log itself or a folder. With "/tmp/logs" the file is "<title>.elf" in
  // that folder; a path ending in ".elf" is used as it stands. Either way the default places below
  // are not touched.
  if (!output.isEmpty()) {
    TFile::Delete(TString::EndsText(output, QStringLiteral(".elf")) ? output : TPath::Combine(output, name), true);
    return;
  }
  TFile::Delete(TPath::Combine(TPath::ExtractFilePath(runningExecutablePath()), name), true);
  // The default log lies in "<state home>/Vanto Software/<title>/": those two
  // folders go when the delete leaves them empty, the state home never does.
  const QString log = TCrashReporter::instance().logFilePath();
  // Any result but 0 ends the work here, so the folders are left alone unless the log was deleted
  // by this call.
  if (TFile::Delete(log, true) != 0) return;
  const QString titleFolder = TPath::ExtractFilePath(log);
  // The inner folder goes first, as the outer one cannot be empty while it exists. Without a
  // positive result the outer one is not tried.
  if (TDirectory::DeleteIfEmpty(titleFolder, false) > 0) {
    TDirectory::DeleteIfEmpty(TPath::ExtractFilePath(titleFolder), false);
  }
}

bool TEurekaUtils::IsEurekaLogAvailable() { return TCrashReporter::instance().active(); }

// Silences the dialog and the mail only. The reporter stays active and its hook installed, so
// IsEurekaLogAvailable still answers true afterwards.
void TEurekaUtils::TurnOffEurekaLog() {
  if (!IsEurekaLogAvailable()) return;
  TEurekaModuleOptions& o = currentOptions();
  o.ExceptionDialogOptions.Clear();
  o.ExceptionDialogType = edtNone;
  o.EMailSendMode = esmNoSend;
}

// ---------------------------------------------------------------------------

void ReportUnhandledException() noexcept { TCrashReporter::instance().handleException(std::current_exception()); }

// Qt's event loop is not made for exceptions passing through it, so whatever an event handler
// throws is stopped at this boundary.
bool TCrashReportingApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Has to be called inside the catch block, because std::current_exception is empty once the
    // handler has ended.
    ReportUnhandledException();
    // Tells Qt that the event was not handled; the event loop then goes on with the next one, so
    // the program keeps running unless the reporter ends it.
    return false;
  }
}
