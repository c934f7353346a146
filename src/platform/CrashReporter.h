#pragma once
// The crash reporter: catches what nobody handled (an exception handed to it
// by the event loop or a guard, std::terminate, a fatal signal), builds a
// text report with the call stack of the exception's throw point, appends it
// to its log file, shows the error dialog its options ask for (through the
// Prompter) and hands the log to the user's mail program (MailHandOver) when
// the user agrees.
//
// The option sets, dialog types and text slots keep the names the program's
// crash-report set-up uses. Fatal signals write their report with
// async-signal-safe calls only and end the process with the signal.

#include "platform/CallStack.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace platform {

// A set of enumeration values (each below 64).
template <class E>
class TOptionSet {
 public:
  constexpr TOptionSet() = default;
  constexpr TOptionSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  constexpr void Include(E v) { bits_ |= bit(v); }
  constexpr void Exclude(E v) { bits_ &= ~bit(v); }
  constexpr bool Contains(E v) const { return (bits_ & bit(v)) != 0; }
  constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr void Clear() { bits_ = 0; }
  constexpr bool operator==(const TOptionSet&) const = default;

 private:
  static constexpr std::uint64_t bit(E v) { return std::uint64_t{1} << static_cast<int>(v); }
  std::uint64_t bits_ = 0;
};

// The fields a report shows.
enum TShowOption : int {
  soAppStartDate, soAppName, soAppVersionNumber, soAppParameters, soAppCompilationDate, soAppUpTime,
  soExcDate, soExcAddress, soExcModuleName, soExcModuleVersion, soExcType, soExcMessage, soExcID,
  soExcCount, soExcStatus, soExcNote,
  soUserID, soUserName, soUserEmail, soUserPrivileges, soUserCompany,
  soActCtlsFormClass, soActCtlsFormText, soActCtlsControlClass, soActCtlsControlText,
  soCmpName, soCmpTotalMemory, soCmpFreeMemory, soCmpTotalDisk, soCmpFreeDisk, soCmpSysUpTime,
  soCmpProcessor, soCmpDisplayMode, soCmpDisplayDPI, soCmpVideoCard, soCmpPrinter,
  soOSType, soOSBuildN, soOSUpdate, soOSLanguage, soOSCharset,
  soNetIP, soNetSubmask, soNetGateway, soNetDNS1, soNetDNS2, soNetDHCP,
  soCustomData,
};

enum TLogOption : int {
  loSaveModulesAndProcessesSections,
  loSaveAssemblerAndCPUSections,  // no such sections are written on this system
  loDeleteLogAtVersionChange,
};

enum TExceptionDialogOption : int {
  edoSendErrorReportChecked,
  edoAttachScreenshotChecked,
  edoShowCopyToClipOption,
  edoShowDetailsButton,
  edoShowInDetailedMode,
  edoShowInTopMostMode,
  edoUseEurekaLogLookAndFeel,
  edoShowSendErrorReportOption,
  edoShowAttachScreenshotOption,
  edoShowCustomButton,
};

enum TEMailSendMode : int { esmNoSend, esmEmailClient };

enum TExceptionDialogType : int { edtNone, edtMessageBox, edtMSClassic, edtEurekaLog };

// The text slots of the reporter's dialogs and reports.
enum TMessageType : int {
  mtInformationMsgCaption, mtQuestionMsgCaption, mtErrorMsgCaption,
  mtDialog_Caption, mtDialog_ErrorMsgCaption, mtDialog_GeneralCaption, mtDialog_GeneralHeader,
  mtDialog_CallStackCaption, mtDialog_CallStackHeader, mtDialog_ModulesCaption, mtDialog_ModulesHeader,
  mtDialog_ProcessesCaption, mtDialog_ProcessesHeader, mtDialog_AsmCaption, mtDialog_AsmHeader,
  mtDialog_CPUCaption, mtDialog_CPUHeader, mtDialog_OKButtonCaption, mtDialog_TerminateButtonCaption,
  mtDialog_RestartButtonCaption, mtDialog_DetailsButtonCaption, mtDialog_CustomButtonCaption,
  mtDialog_SendMessage, mtDialog_ScreenshotMessage, mtDialog_CopyMessage, mtDialog_SupportMessage,
  mtMSDialog_ErrorMsgCaption, mtMSDialog_RestartCaption, mtMSDialog_TerminateCaption, mtMSDialog_PleaseCaption,
  mtMSDialog_DescriptionCaption, mtMSDialog_SeeDetailsCaption, mtMSDialog_SeeClickCaption,
  mtMSDialog_HowToReproduceCaption, mtMSDialog_EmailCaption, mtMSDialog_SendButtonCaption,
  mtMSDialog_NoSendButtonCaption,
  mtLog_AppHeader, mtLog_AppStartDate, mtLog_AppName, mtLog_AppVersionNumber, mtLog_AppParameters,
  mtLog_AppCompilationDate, mtLog_AppUpTime,
  mtLog_ExcHeader, mtLog_ExcDate, mtLog_ExcAddress, mtLog_ExcModuleName, mtLog_ExcModuleVersion, mtLog_ExcType,
  mtLog_ExcMessage, mtLog_ExcID, mtLog_ExcCount, mtLog_ExcStatus, mtLog_ExcNote,
  mtLog_UserHeader, mtLog_UserID, mtLog_UserName, mtLog_UserEmail, mtLog_UserCompany, mtLog_UserPrivileges,
  mtLog_ActCtrlsHeader, mtLog_ActCtrlsFormClass, mtLog_ActCtrlsFormText, mtLog_ActCtrlsControlClass,
  mtLog_ActCtrlsControlText,
  mtLog_CmpHeader, mtLog_CmpName, mtLog_CmpTotalMemory, mtLog_CmpFreeMemory, mtLog_CmpTotalDisk, mtLog_CmpFreeDisk,
  mtLog_CmpSystemUpTime, mtLog_CmpProcessor, mtLog_CmpDisplayMode, mtLog_CmpDisplayDPI, mtLog_CmpVideoCard,
  mtLog_CmpPrinter,
  mtLog_OSHeader, mtLog_OSType, mtLog_OSBuildN, mtLog_OSUpdate, mtLog_OSLanguage, mtLog_OSCharset,
  mtLog_NetHeader, mtLog_NetIP, mtLog_NetSubmask, mtLog_NetGateway, mtLog_NetDNS1, mtLog_NetDNS2, mtLog_NetDHCP,
  mtLog_CustInfoHeader,
  mtCallStack_Address, mtCallStack_Name, mtCallStack_Unit, mtCallStack_Class, mtCallStack_Procedure,
  mtCallStack_Line, mtCallStack_MainThread, mtCallStack_ExceptionThread, mtCallStack_RunningThread,
  mtCallStack_CallingThread, mtCallStack_ThreadID, mtCallStack_ThreadPriority, mtCallStack_ThreadClass,
  mtCallStack_LeakCaption, mtCallStack_LeakData, mtCallStack_LeakType, mtCallStack_LeakSize, mtCallStack_LeakCount,
  mtSendDialog_Caption, mtSendDialog_Message, mtSendDialog_Resolving, mtSendDialog_Login, mtSendDialog_Connecting,
  mtSendDialog_Connected, mtSendDialog_Sending, mtSendDialog_Sent, mtSendDialog_SelectProject,
  mtSendDialog_Searching, mtSendDialog_Modifying, mtSendDialog_Disconnecting, mtSendDialog_Disconnected,
  mtReproduceDialog_Caption, mtReproduceDialog_Request, mtReproduceDialog_OKButtonCaption,
  mtModules_Handle, mtModules_Name, mtModules_Description, mtModules_Version, mtModules_Size,
  mtModules_LastModified, mtModules_Path,
  mtProcesses_ID, mtProcesses_Name, mtProcesses_Description, mtProcesses_Version, mtProcesses_Memory,
  mtProcesses_Priority, mtProcesses_Threads, mtProcesses_Path,
  mtCPU_Registers, mtCPU_Stack, mtCPU_MemoryDump,
  mtSend_SuccessMsg, mtSend_FailureMsg, mtSend_BugClosedMsg, mtSend_UnknownErrorMsg, mtSend_InvalidLoginMsg,
  mtSend_InvalidSearchMsg, mtSend_InvalidSelectionMsg, mtSend_InvalidInsertMsg, mtSend_InvalidModifyMsg,
  mtException_LeakMultiFree, mtException_LeakMemoryOverrun, mtException_AntiFreeze,
  mtInvalidEmailMsg,
  mtMessageTypeCount
};

struct TEurekaModuleOptions {
  TOptionSet<TShowOption> ShowOptions;
  TOptionSet<TLogOption> LogOptions;
  TOptionSet<TExceptionDialogOption> ExceptionDialogOptions;
  TEMailSendMode EMailSendMode = esmNoSend;
  QString EMailAddresses;
  QString EMailSubject;
  TExceptionDialogType ExceptionDialogType = edtMessageBox;
  // The log file when it ends in ".elf", else its folder; empty: the default.
  QString OutputPath;
  // Texts of the slots; an empty slot shows its default.
  std::array<QString, mtMessageTypeCount> CustomizedTexts;

  QString Text(TMessageType type) const;

  // Every field shown, modules listed, the message-box dialog, no mail.
  static TEurekaModuleOptions Defaults();
};

// How much is known about a call-stack row.
enum TEurekaDebugDetail : int { ddNone, ddModule, ddProcedure, ddUnitAndProcedure, ddSourceCode };

struct TEurekaStackRow {
  callstack::Address Address = 0;
  TEurekaDebugDetail DebugDetail = ddNone;
  QString ModuleName;  // file name of the module
  QString ModulePath;
  callstack::Address ModuleBase = 0;
  QString UnitName;  // source files are not known here: empty
  QString ClassName;
  QString ProcedureName;
  int Line = 0;        // 0: not known
  int LineOffset = 0;  // lines from the procedure's first line; 0: not known
};

// Row 0 is the innermost call.
using TEurekaStackList = QList<TEurekaStackRow>;

TEurekaStackList BuildStackList(const std::vector<callstack::Address>& addresses);
// The list as a table: a header of the column texts of `options`, one row per
// call, lines ended by CR LF.
QString StackListAsText(const TEurekaStackList& list, const TEurekaModuleOptions& options);

// One exception as the reporter hands it to its notification hook.
struct TEurekaExceptionRecord {
  std::exception_ptr ExceptionObject;
  QString ClassName;           // demangled type name, empty for an unknown object
  QString Message;             // what() of a std::exception
  bool IsStdException = false;  // a std::exception (the program's Exception among them)
  bool IsOutOfMemory = false;  // std::bad_alloc
  TEurekaStackList CallStack;  // of the throw point when known, else of the handling point
  TEurekaModuleOptions* CurrentModuleOptions = nullptr;  // this exception's options; the hook may change them
  bool Fatal = false;  // the process ends after the report
};

// Whether the calling thread is the one that may show windows: the thread of
// the running QApplication.
bool onUserInterfaceThread();

// A field whose text a crash report never shows (as a password field): set
// this dynamic property to true on it or on a control that contains it.
inline constexpr char kSecretFieldProperty[] = "secretField";

class TCrashReporter {
 public:
  using NotifyHook = std::function<void(TEurekaExceptionRecord&)>;

  static TCrashReporter& instance();

  // Installs the terminate handler and the fatal-signal handlers. Until then
  // the reporter is not active (and handleException only reports).
  void activate();
  bool active() const { return active_; }

  // The current options; changes apply to the next exception.
  TEurekaModuleOptions& options() { return options_; }

  void setNotifyHook(NotifyHook hook);

  // Reports `exception` (default: the one being handled). Never throws.
  void handleException(std::exception_ptr exception = std::current_exception(), bool fatal = false) noexcept;

  // The log file that reports are appended to.
  QString logFilePath() const;
  // The text of the last report built in this process.
  QString lastReport() const;

  // Renders the texts a fatal-signal report uses; call after the texts or
  // the log file path changed.
  void prepareFatalSignalReport();

  // Back to the state of a fresh process (tests).
  void resetForTest();

 private:
  TCrashReporter();
  TEurekaExceptionRecord makeRecord(std::exception_ptr exception, bool fatal);
  QString buildReport(const TEurekaExceptionRecord& record);
  void appendToLog(const QString& report, const TEurekaModuleOptions& options);
  void showDialog(const TEurekaExceptionRecord& record, const QString& report);

  bool active_ = false;
  int depth_ = 0;  // reports in progress on the user-interface thread
  TEurekaModuleOptions options_;
  NotifyHook hook_;
  mutable std::recursive_mutex mutex_;
  QString lastReport_;
  QHash<QString, int> countById_;
};

}  // namespace platform
