#pragma once
// General helpers of the common library: the debug log, message boxes and the
// event log; names and small text operations; registry operations; starting
// programs and documents. The file and path helpers are in VantoUtilsFiles.h.

#include "common/support/VantoUtilsFiles.h"
#include "platform/EventLog.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <source_location>

// ---------------------------------------------------------------------------
// Start-up and the command line

// Runs once at start-up, before any window: reads the debug switches and
// computes the debug-log file name. Returns false when the program is to end
// at once (the certificate switch did its work).
[[nodiscard]] bool InitializeVantoUtils();

// The program's arguments without the program name: those of the running
// QCoreApplication unless set here (tests; std::nullopt restores them).
QStringList CommandLineArguments();
void SetCommandLineArguments(const std::optional<QStringList>& Arguments);

// True when an argument is "/" or "-" followed by Switch, ignoring case.
bool FindCmdLineSwitch(const QString& Switch);
bool FindCmdLineSwitch(const QStringList& Arguments, const QString& Switch);

// The program runs without a user interface (switch NOGUI).
bool IsNoGuiMode();

// The program's article number: the internal name of its version information
// as a number, 0 when that is not a number.
int ArticleNumber();

// What the program decided about its main window. The main window registers
// itself when it is created; the NOGUI switch and the certificate switch turn
// showing it off.
class TApplicationState {
 public:
  TApplicationState() = delete;
  static QWidget* MainForm();
  static void SetMainForm(QWidget* Form);
  static bool ShowMainForm();
  static void SetShowMainForm(bool Show);
};

// Puts the program into the invisible state of the NOGUI mode: the main window
// is hidden and minimised, and the program is set not to show it.
void HideApplication();

// ---------------------------------------------------------------------------
// Debug log

// Debug mode: on from start-up with the switch DEBUGLOG or DEBUGMODE, or from
// the moment the user presses the debug hot key; never switched off.
extern std::atomic<bool> DebugMode;

// The debug log: "<program>-V<file version>-DebugLogFile.txt" in the desktop
// folder, computed on first use.
QString DebugLogFileName();
// Writes a debug file (a dump, a copy of a written payment file) whole, for
// its owner only; 0 or the error code.
int WriteDebugFile(const QString& Path, const QByteArray& Bytes);

// Appends one line "<time> <call location> <Text>" to the debug log when
// debug mode is on; with AppendLastError the last exception's class and
// message follow. Any thread; never fails.
void DebugLog(const QString& Text, bool AppendLastError = false,
              std::source_location Location = std::source_location::current());

// ---------------------------------------------------------------------------
// Message boxes

// Buttons of ShowMessageBox and ShowTaskDialog (bits; several may be given).
enum TCommonButton : int {
  cbOK = 1,
  cbYes = 2,
  cbNo = 4,
  cbCancel = 8,
  cbRetry = 16,
  cbClose = 32,
};

// Icons of ShowMessageBox; any other value shows none.
enum TMessageBoxIcon : int {
  mbiInformation = 81,
  mbiWarning = 84,
  mbiError = 98,
  mbiQuestion = 99,
};

// Results of ShowMessageBox and of ShowTaskDialog's common buttons.
enum TMessageBoxResult : int {
  mbrOK = 1,
  mbrCancel = 2,
  mbrClose = 3,
  mbrRetry = 4,
  mbrYes = 6,
  mbrNo = 7,
};

// Icons of ShowTaskDialog.
enum TTaskDialogIcon : int {
  tdiNone = 0,
  tdiWarning = 1,
  tdiQuestion = 2,
  tdiError = 3,
  tdiInformation = 4,
};

// ShowTaskDialog answers a custom button with this value plus its index.
constexpr int kTaskDialogFirstCustomButton = 100;

// Types, buttons and results of the message dialog of ShowMessageOrLog.
enum TMsgDlgType : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

enum TMsgDlgBtn : int { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons) {
    for (TMsgDlgBtn b : Buttons) bits_ |= 1u << b;
  }
  constexpr bool Contains(TMsgDlgBtn Button) const { return (bits_ & (1u << Button)) != 0; }
  constexpr bool IsEmpty() const { return bits_ == 0; }

 private:
  unsigned bits_ = 0;
};

inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// Whether a dialog may be shown: no NOGUI switch, the main window is to be
// shown, and it does not exist yet or is visible.
bool MayShowDialogs();

// A message dialog under the application title, or, when no dialog may be
// shown, an event-log entry (warning for mtWarning, information for
// mtInformation, error otherwise) and the answer mrOk.
int ShowMessageOrLog(const QString& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext = 0);

// A message box with a title, an instruction and a content text; Icon and
// Buttons are the codes above. Owner null: the main window. Shown in any mode.
int ShowMessageBox(const QString& Title, const QString& Instruction, const QString& Content, int Icon, int Buttons,
                   QWidget* Owner = nullptr);

// A dialog under the application title with Content, an icon of
// TTaskDialogIcon, the common Buttons and CustomButtons, an optional
// verification check box (VerificationChecked in and out). DefaultButton is a
// result code of the button Enter presses (0: none). Returns the button's
// result code or kTaskDialogFirstCustomButton + the custom button's index.
int ShowTaskDialog(const QString& Content, int Icon, int Buttons, int DefaultButton, const QString& VerificationText,
                   bool& VerificationChecked, const QStringList& CustomButtons = {}, bool AllowCancel = true);

// ---------------------------------------------------------------------------
// Event log

// Writes an entry to the system's event log. The first call names the source
// (Source, else the application title) for the rest of the process. With
// WithCallStack the caller's call stack follows the text. EventType:
// 1 error, 2 warning, 4 information. False when nothing could be written.
bool WriteEventLog(const QString& Text, int EventType, int EventId, const QString& Source = QString(),
                   bool WithCallStack = false);

// ---------------------------------------------------------------------------
// Names and texts

// Name itself when List does not hold it; else the next free name made by
// counting up the trailing number (Order9 -> Order10, A007 -> A8) or, without
// one, by appending "_1" (Order -> Order_1 -> Order_2). A number beyond the
// 32-bit range counts as none.
QString MakeUniqueName(const QString& Name, const QStringList& List,
                       Qt::CaseSensitivity Sensitivity = Qt::CaseInsensitive);
// A + Separator + B, or whichever is not empty.
QString JoinNonEmpty(const QString& A, const QString& B, const QString& Separator);
QString ChooseText(bool Flag, const QString& WhenTrue, const QString& WhenFalse);
// The names of "Name=Value" lines as one comma text; items with blanks,
// commas, quotes or control characters are quoted.
QString GetNamesAsCommaText(const QStringList& List);
// Sets the "text" of a control only when it is empty; true when it did.
bool SetTextIfEmpty(QWidget* Control, const QString& Text);
// S without all trailing repetitions of Suffix.
QString RemoveTrailingString(const QString& S, const QString& Suffix);
// S with Ch at its end; an empty S stays empty.
QString IncludeTrailingChar(const QString& S, QChar Ch);
// The shortest text of X with 15 significant digits and "." as decimal
// point ("0.1", "1E20", "1.5E-7").
QString FloatToTextWithDot(double X);
// Text (trimmed) as a number with the given decimal separator and an
// optional exponent; Default when it is no such number.
double ParseFloat(const QString& Text, QChar DecimalSeparator, double Default);

// A list of wildcard patterns. How a pattern matches is left to the user of
// the list; the list keeps its derived flags: it matches everything with the
// single pattern "*" or, when EmptyPatternsMatchAll, with no pattern at all,
// and nothing with no pattern otherwise. Empty patterns are not added.
class TPatterns {
 public:
  bool AutoWildcard() const { return autoWildcard_; }
  void SetAutoWildcard(bool Value);
  bool EmptyPatternsMatchAll() const { return emptyPatternsMatchAll_; }
  void SetEmptyPatternsMatchAll(bool Value);
  bool MatchesAll() const { return matchesAll_; }
  bool MatchesNone() const { return matchesNone_; }

  const QStringList& Strings() const { return patterns_; }
  int Count() const { return static_cast<int>(patterns_.size()); }
  // -1 when S is empty (nothing added), else its index.
  int Add(const QString& S);
  void Insert(int Index, const QString& S);
  void Delete(int Index);
  void Clear();
  // Copies both properties, then the patterns.
  void Assign(const TPatterns& Source);

  // Prepared forms of the patterns, cleared by every change.
  QStringList& PreparedCache() { return prepared_; }

 private:
  void changed();

  QStringList patterns_;
  QStringList prepared_;
  bool autoWildcard_ = true;
  bool emptyPatternsMatchAll_ = false;
  bool matchesAll_ = false;
  bool matchesNone_ = true;
};

// ---------------------------------------------------------------------------
// Files

// File modes of TVantoFileStream.
enum TFileStreamMode : quint32 {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

// A file opened for reading, writing or both (fmCreate: created or emptied,
// after the folder of FileName was created with all missing parents). Sharing
// modes have no meaning on Linux. Raises EOSError when the file cannot be
// opened or created.
class TVantoFileStream : public QFile {
 public:
  TVantoFileStream(const QString& FileName, quint32 Mode);
};

// ---------------------------------------------------------------------------
// Registry

// Operations of RegistryOperation.
enum TRegKeyOperation : int {
  rkoKeyExists = 0,
  rkoReadInteger = 1,
  rkoReadString = 2,
  rkoWriteInteger = 3,
  rkoWriteString = 4,
  rkoDeleteValue = 5,
  rkoDeleteKey = 6,
  rkoDeleteKeyIfEmpty = 7,
};

// Registry failures of changes raise ERegistryException with the registry's
// Windows code and are written to the debug log.

// The path of SubKey below Key (Key itself for an empty SubKey). Every helper
// that works below a key resolves its subkeys here: a subkey never lies
// beside or above its key, and a leading "\" of SubKey does not reach the root.
QString RegSubKeyPath(const QString& Key, const QString& SubKey);

// Carries out one registry operation on the value or subkey Name of a key:
// with ValueName the key is Path and Name is ValueName, else Path splits at
// its last "\". Reads give Default for a missing value or key; writes and
// deletes create the key first, in the same change. Another computer's
// registry cannot be reached: with Computer set, the key counts as not opened
// and nothing is changed. Raises EUnknownTypeException for an unknown
// operation, EVantoException for a value of the wrong type and
// ERegistryException for a change that failed (a value or key that is not
// there is no failure of a delete).
void RegistryOperation(const QString& Path, platform::RegRoot RootKey, int Operation, const QVariant& Default,
                       QVariant* Result = nullptr, const QString& ValueName = QString(),
                       const QString& Computer = QString());
// Path: the key path, "\" and the value name.
void RegWriteString(const QString& Path, const QString& Value, platform::RegRoot RootKey);
// Path: the parent key path, "\" and the key to delete (with everything below it).
void RegEraseKey(const QString& Path, platform::RegRoot RootKey);
// As RegEraseKey, only when the key has neither subkeys nor values.
void RegEraseKeyIfEmpty(const QString& Path, platform::RegRoot RootKey);

// Registry access in the manner of an ini file: a current key, and sections
// that are its subkeys (RegSubKeyPath). Every helper works on a subkey of the
// current key and leaves the current key as it was. A current key that could
// not be created is still the current key: the next write creates it, and
// raises ERegistryException when that fails too, so that no section ever
// lands at another key.
class TVantoRegIniFile {
 public:
  // Opens FileName (a key path below RootKey; empty: the root) as the current
  // key, creating it.
  explicit TVantoRegIniFile(platform::RegRoot RootKey = platform::RegRoot::CurrentUser,
                            const QString& FileName = QString());

  platform::RegRoot RootKey() const { return rootKey_; }
  // The current key; empty for the root.
  const QString& CurrentPath() const { return currentPath_; }
  // Makes Key (below the current key; from the root when it starts with "\")
  // the current key. False when it does not exist and may not be created, or
  // when creating it failed: it is the current key then all the same.
  bool OpenKey(const QString& Key, bool CanCreate);
  void CloseKey() { currentPath_.clear(); }

  // The string value Ident of the subkey Section (empty: the current key), or
  // Default. WriteString creates Section when needed.
  QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
  void WriteString(const QString& Section, const QString& Ident, const QString& Value);
  QString ReadWideString(const QString& Section, const QString& Ident, const QString& Default) const;
  void WriteWideString(const QString& Section, const QString& Ident, const QString& Value);

  // A float is an 8-byte binary value. A value of another kind raises
  // EVantoException; a missing value or key gives Default.
  double ReadFloat(const QString& Key, const QString& Name, double Default) const;
  void WriteFloat(const QString& Key, const QString& Name, double Value);
  // The bytes of the binary value Name of the subkey Key; std::nullopt for a
  // missing value or key and for a value of another kind.
  std::optional<QByteArray> ReadBinaryData(const QString& Key, const QString& Name) const;
  void WriteBinaryData(const QString& Key, const QString& Name, const QByteArray& Value);
  // False when Key cannot be opened; else Strings holds the names of its values.
  bool ReadValueNames(const QString& Key, QStringList& Strings) const;

  bool SectionExists(const QString& Section) const;
  // Deletes the subkey Section with everything below it (empty: the current key).
  void EraseSection(const QString& Section);
  // Deletes the value Ident of the subkey Section.
  void DeleteKey(const QString& Section, const QString& Ident);

  // Changes from BeginUpdate to EndUpdate are written together by EndUpdate:
  // one lock, one read and one write of the registry. Reads see them
  // meanwhile. A failed EndUpdate raises and keeps the changes, still
  // collecting, for the next EndUpdate; changes never ended go with the object.
  void BeginUpdate() { updating_ = true; }
  void EndUpdate();

 private:
  QString subKey(const QString& Key) const { return RegSubKeyPath(currentPath_, Key); }
  const platform::RegistryBatch* pending() const { return updating_ ? &batch_ : nullptr; }
  // Writes the collected changes unless updating; raises with Failure's text.
  void changed(const QString& Failure);
  void setValue(const QString& Key, const QString& Name, const platform::RegValue& Value);

  platform::RegRoot rootKey_;
  QString currentPath_;
  platform::RegistryBatch batch_;
  bool updating_ = false;
};

// ---------------------------------------------------------------------------
// Starting programs and documents

// Starts File: a program directly (Parameters split as a shell would, in
// Directory when given), a document, folder or address with the desktop's
// opener (xdg-open). Verb empty or "open"; other verbs are not possible here
// and give false. Hidden has no meaning for a program that opens its own
// windows. With Wait the call returns when the program ended, keeping the
// user interface responsive meanwhile. True when the start succeeded.
bool ExecuteFile(const QString& File, const QString& Verb = QString(), const QString& Directory = QString(),
                 bool Hidden = false, const QString& Parameters = QString(), bool Wait = false);
bool RunHiddenAndWait(const QString& File, const QString& Parameters);
// Hands Text to the debug output (Qt's debug messages).
void OutputDebugText(const QString& Text);
