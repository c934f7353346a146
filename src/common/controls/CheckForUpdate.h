#pragma once
// The update check: asks the maker's web server for the product's current
// version, compares it with the program's own and offers the download page
// when the server's is newer. Manually through the action, or silently in a
// background thread at most once per interval (AutomaticCheck).

#include "common/support/VantoVersion.h"
#include "common/threads/VantoThread.h"

#include <QAction>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>

// An action that handles every target: it stays enabled and runs whatever
// control has the focus.
class TVantoCustomAction : public QAction {
  Q_OBJECT

 public:
  explicit TVantoCustomAction(QObject* Owner = nullptr);
};

// The HTTP download of the update check. Text receives the body as
// Windows-1252 text, at most MaxLength characters and never more than
// kDownloadByteLimit bytes. The system's proxy settings apply; a proxy that
// asks for a login gets the user's name and password once. No connection, an
// unknown host and a transfer that takes longer than TimeoutMs give an empty
// Text; the status code is not examined. With NoCache nothing is taken from
// or put into a cache. Waits without handling user input.
constexpr qint64 kDownloadByteLimit = 64 * 1024;
constexpr int kDownloadTimeoutMs = 30000;
void DownloadUrlText(const QString& Url, bool NoCache, qint64 MaxLength, QString& Text,
                     int TimeoutMs = kDownloadTimeoutMs);

// What one check needs, copied from the action so that a background check
// never touches the action itself.
struct TUpdateCheckRequest {
  QString ServerAddress;
  int ArticleID = 0;
  bool IsFullVersion = false;
  TVersion OwnVersion;
  int TimeoutMs = kDownloadTimeoutMs;

  QString Url() const;
};

struct TUpdateCheckResult {
  enum TOutcome { NoConnection, Unreadable, NoUpdate, NewerVersion };
  TOutcome Outcome = NoConnection;
  QString Reply;          // the server's answer as received
  QString RemoteVersion;  // the server's version as text

  // The reply's version text: "2.31" is 2.3.1, "2.3" is 2.3, "2.315" is
  // 2.3.15; a reply without "." is the major version alone.
  static QString VersionTextOfReply(const QString& Reply);
};

// Downloads and compares; shows nothing.
TUpdateCheckResult QueryUpdate(const TUpdateCheckRequest& Request);

class TCheckForUpdateAction;

// The automatic check: sleeps for its delay, asks the server without showing
// anything, and hands a newer version to the action on the user-interface
// thread, where the question is asked. Frees itself when it ends.
class TCheckForUpdateThread : public TVantoThread {
  Q_OBJECT

 public:
  TCheckForUpdateThread(TCheckForUpdateAction* Action, int DelayMs);

  // One check. On the user-interface thread with the busy cursor while the
  // server is asked; with ShowMessages its outcome is shown (a version that
  // is not newer only when not Silent). NewVersion receives a newer version
  // of the server, else it is empty.
  static void CheckForUpdate(TCheckForUpdateAction& Action, bool Silent, bool ShowMessages, QString& NewVersion);

  // The action goes away: the end of the thread reaches nobody (user-interface
  // thread only).
  void Detach() { action_ = nullptr; }

 protected:
  void Execute() override;

 private:
  void ended();

  TCheckForUpdateAction* action_;  // user-interface thread only
  const TUpdateCheckRequest request_;
  const int delayMs_;
  QString newVersion_;
};

class TCheckForUpdateAction : public TVantoCustomAction {
  Q_OBJECT
  Q_PROPERTY(int ArticleID READ ArticleID WRITE SetArticleID)
  Q_PROPERTY(bool IsFullVersion READ IsFullVersion WRITE SetIsFullVersion)
  Q_PROPERTY(bool AutomaticCheck READ AutomaticCheck WRITE SetAutomaticCheck)
  Q_PROPERTY(uint AutomaticCheckInterval READ AutomaticCheckInterval WRITE SetAutomaticCheckInterval)

 public:
  // Reads AutoCheckDeactivatedByUser and LastAutoCheck from the program's
  // key, creating the key.
  explicit TCheckForUpdateAction(QObject* Owner = nullptr);
  // Waits up to 3 s for a running check, then leaves it to end on its own;
  // with AutomaticCheck writes the two values back.
  ~TCheckForUpdateAction() override;

  int ArticleID() const { return articleID_; }
  void SetArticleID(int Value) { articleID_ = Value; }
  bool IsFullVersion() const { return isFullVersion_; }
  void SetIsFullVersion(bool Value) { isFullVersion_ = Value; }
  bool AutomaticCheck() const { return automaticCheck_; }
  void SetAutomaticCheck(bool Value) { automaticCheck_ = Value; }
  uint AutomaticCheckInterval() const { return automaticCheckInterval_; }
  void SetAutomaticCheckInterval(uint Days) { automaticCheckInterval_ = Days; }

  bool AutoCheckDeactivatedByUser() const { return autoCheckDeactivatedByUser_; }
  void SetAutoCheckDeactivatedByUser(bool Value) { autoCheckDeactivatedByUser_ = Value; }
  const QDateTime& LastAutoCheck() const { return lastAutoCheck_; }
  const QString& ApplicationName() const { return applicationName_; }

  // The maker's web address: the build-time one unless set.
  const QString& ServerAddress() const { return serverAddress_; }
  void SetServerAddress(const QString& Value) { serverAddress_ = Value; }
  // The version compared with the server's: the program's file version unless set.
  const TVersion& OwnVersion() const { return ownVersion_; }
  void SetOwnVersion(const TVersion& Value) { ownVersion_ = Value; }
  int TransferTimeoutMs() const { return transferTimeoutMs_; }
  void SetTransferTimeoutMs(int Value) { transferTimeoutMs_ = Value; }
  // How long the automatic check waits before it asks the server.
  int AutomaticCheckDelayMs() const { return automaticCheckDelayMs_; }
  void SetAutomaticCheckDelayMs(int Value) { automaticCheckDelayMs_ = Value; }

  // To be called once the owner has set the properties: starts the automatic
  // check when it is due.
  void Loaded();
  // The running automatic check, if any.
  QThread* CheckThread() const { return thread_; }

  TUpdateCheckRequest Request() const;
  // Asks whether to open the download page; opens it on Yes.
  void AskDownloadNewVersion(const QString& Version);
  void ShowNoUpdateAvailable(const QString& Version);

  // The manual check: Silent off, messages on.
  void Execute();

 private:
  friend class TCheckForUpdateThread;
  void threadDone(const QString& NewVersion);
  // Asks a running check to end, waits up to 3 s for it and leaves it to end
  // on its own after that.
  void stopThread();
  QString appendToServer(const QString& Path) const;
  void saveState() const;

  int articleID_ = 0;
  bool isFullVersion_ = false;
  bool automaticCheck_ = false;
  uint automaticCheckInterval_ = 30;
  bool autoCheckDeactivatedByUser_ = true;
  QDateTime lastAutoCheck_;
  QString applicationName_;
  QString serverAddress_;
  TVersion ownVersion_;
  int transferTimeoutMs_ = kDownloadTimeoutMs;
  int automaticCheckDelayMs_ = 10000;
  TCheckForUpdateThread* thread_ = nullptr;
  bool stopping_ = false;
};
