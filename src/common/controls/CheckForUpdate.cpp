/*
 * Both ways of checking meet in QueryUpdate, which builds the address, downloads the reply and
 * sorts it into one of four outcomes. The manual way runs it on the calling thread and shows the
 * outcome; the automatic way runs it on a worker thread from a copied request and passes on only a
 * newer version, through threadDone. The action's thread_ links the two: threadDone clears it when
 * the worker ends, and the destructor stops or detaches the worker before the action is gone.
 */
#include "common/controls/CheckForUpdate.h"

#include "common/controls/ModalRunner.h"
#include "common/support/DelphiDateTime.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "common/threads/MainThreadDispatcher.h"
#include "platform/BuildInfo.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"
#include "platform/Windows1252.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Characters of an unreadable reply that go into the error box; the reply itself can be as long as
// kDownloadByteLimit.
constexpr int kErrorBoxReplyLimit = 2000;

// Without an application object there is no user-interface thread, and the answer is false.
bool onUserInterfaceThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// The system's proxy settings for every request of one manager.
class SystemProxyFactory final : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& Query) override { return systemProxyForQuery(Query); }
};

// Asks for the proxy's user name and password; false when the user cancels.
bool askProxyLogin(const QNetworkProxy& Proxy, QAuthenticator& Login) {
  // The fields and the layout are children of this local dialog and go with it, so their text has
  // to be read before the function returns.
  QDialog dialog(TApplicationState::MainForm());
  dialog.setObjectName(QStringLiteral("ProxyLoginDialog"));
  dialog.setWindowTitle(platform::applicationTitle());
  auto* layout = new QFormLayout(&dialog);
  // QLabel may take its text for rich text, so the host name is escaped to appear literally.
  layout->addRow(new QLabel(QStringLiteral("The proxy %1 requires a user name and password.")
                                .arg(Proxy.hostName().toHtmlEscaped()),
                            &dialog));
  auto* user = new QLineEdit(&dialog);
  user->setObjectName(QStringLiteral("UserEdit"));
  auto* password = new QLineEdit(&dialog);
  password->setObjectName(QStringLiteral("PasswordEdit"));
  password->setEchoMode(QLineEdit::Password);
  layout->addRow(QStringLiteral("User name:"), user);
  layout->addRow(QStringLiteral("Password:"), password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  // On cancel Login stays untouched, and the request goes on without credentials.
  if (controls::RunModal(dialog) != QDialog::Accepted) return false;
  Login.setUser(user->text());
  Login.setPassword(password->text());
  return true;
}

// The busy cursor while a check runs on the user-interface thread.
class BusyCursor {
 public:
  // The choice is stored so that the destructor undoes exactly what was done here: override
  // cursors form a stack, and an unmatched restore would take away somebody else's.
  BusyCursor() : active_(onUserInterfaceThread()) {
    if (active_) QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~BusyCursor() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool active_;
};

}  // namespace

TVantoCustomAction::TVantoCustomAction(QObject* Owner) : QAction(Owner) { setEnabled(true); }

// ---------------------------------------------------------------------------
// Download

void DownloadUrlText(const QString& Url, bool NoCache, qint64 MaxLength, QString& Text, int TimeoutMs) {
  // Cleared first, so every early return below leaves an empty text, which QueryUpdate treats as
  // no connection.
  Text.clear();
  const QUrl url(Url);
  if (!url.isValid() || url.host().isEmpty()) return;
  // Only a server that proves who it is may say which version to fetch; plain
  // http only to this machine itself.
  const bool loopback = QHostAddress(url.host()).isLoopback();
  if (url.scheme() != QLatin1String("https") && !(loopback && url.scheme() == QLatin1String("http"))) return;
  // Windows-1252 uses one byte per character, so a limit in bytes also bounds the number of
  // characters.
  const qint64 limit = std::min(MaxLength, kDownloadByteLimit);

  QNetworkAccessManager manager;
  // The manager takes ownership of the factory.
  manager.setProxyFactory(new SystemProxyFactory);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, platform::applicationTitle());
  // The two attributes govern Qt's own cache; the raw headers ask caches along the way for a fresh
  // answer.
  if (NoCache) {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
  }
  QTimer timeout;
  timeout.setSingleShot(true);
  // On a worker thread the demand stays unanswered, because widgets may be used only on the
  // user-interface thread.
  bool askedForLogin = false;
  QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                   [&](const QNetworkProxy& Proxy, QAuthenticator* Login) {
                     // Asked once; a second demand ends the request with the proxy's answer.
                     if (askedForLogin || !onUserInterfaceThread()) return;
                     askedForLogin = true;
                     // The time the user takes to answer does not count.
                     const int remaining = timeout.remainingTime();
                     timeout.stop();
                     askProxyLogin(Proxy, *Login);
                     // With 12000 ms left when the proxy asked, the transfer gets 12000 ms again
                     // after the answer. remainingTime() is -1 for an inactive timer, hence the
                     // lower bound of 0.
                     timeout.start(std::max(remaining, 0));
                   });

  QNetworkReply* reply = manager.get(request);
  QByteArray body;
  bool timedOut = false;
  QEventLoop loop;
  // Reads no further than the limit: with 65000 of 65536 bytes in hand, at most 536 more are
  // taken. Reaching the limit aborts the rest of the transfer, but the body read so far is kept
  // and still decoded.
  const auto readAvailable = [&] {
    const qint64 wanted = limit - body.size();
    if (wanted > 0) body += reply->read(wanted);
    if (body.size() >= limit && reply->isRunning()) reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, readAvailable);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // abort() makes the reply emit finished, which ends the loop; the flag tells this end from a
  // regular one.
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  timeout.start(TimeoutMs);
  // A reply that is already finished might emit nothing more to quit the loop, so the loop is
  // entered only for a running one.
  if (reply->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Collects what is still buffered after the last readyRead; a closed reply has nothing to read
  // from.
  if (reply->isOpen() && !timedOut) readAvailable();
  delete reply;
  // A timeout discards even a partly received body, since a cut version number could pass for a
  // complete one.
  if (timedOut) return;
  Text = platform::Windows1252::decode(body);
}

// ---------------------------------------------------------------------------
// The check

QString TUpdateCheckRequest::Url() const {
  // Trailing slashes are cut so that the path joins with exactly one. Article 7 with IsFullVersion
  // set ends in "?article=7&full=1".
  QString url = ServerAddress;
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  url += QStringLiteral("/functions/getCurrentVersion.php?article=") + QString::number(ArticleID);
  if (IsFullVersion) url += QStringLiteral("&full=1");
  return url;
}

QString TUpdateCheckResult::VersionTextOfReply(const QString& Reply) {
  const qsizetype dot = Reply.indexOf(QLatin1Char('.'));
  if (dot < 0) return Reply;
  // Splits after the first digit behind the dot: in "10.27" the dot is at 2, so left(4) is "10.2",
  // the rest is "7" and the result is "10.2.7". For "2.3" the rest is empty and the text ends in a
  // dot.
  return Reply.left(dot + 2) + QLatin1Char('.') + Reply.mid(dot + 2);
}

TUpdateCheckResult QueryUpdate(const TUpdateCheckRequest& Request) {
  TUpdateCheckResult result;
  if (!Request.ServerAddress.isEmpty())
    DownloadUrlText(Request.Url(), true, kDownloadByteLimit, result.Reply, Request.TimeoutMs);
  // An empty server address, a refused address, a timeout and a blank reply all arrive here as an
  // empty text and are not told apart.
  if (result.Reply.trimmed().isEmpty()) {
    result.Outcome = TUpdateCheckResult::NoConnection;
    return result;
  }
  // -1 marks text that is no number, such as an HTML error page; a reply of "-1" counts as
  // unreadable too.
  if (ParseFloat(result.Reply.trimmed(), QLatin1Char('.'), -1) == -1) {
    result.Outcome = TUpdateCheckResult::Unreadable;
    return result;
  }
  // A version part that is no number reads as 0, so parsing never fails.
  const TVersion remote(TUpdateCheckResult::VersionTextOfReply(result.Reply));
  result.RemoteVersion = remote.ToString();
  // Equal versions and an older one on the server both give NoUpdate.
  result.Outcome =
      remote.Greater(Request.OwnVersion) ? TUpdateCheckResult::NewerVersion : TUpdateCheckResult::NoUpdate;
  return result;
}

// ---------------------------------------------------------------------------
// The thread

TCheckForUpdateThread::TCheckForUpdateThread(TCheckForUpdateAction* Action, int DelayMs)
    : action_(Action), request_(Action->Request()), delayMs_(DelayMs) {
  // The request was copied above while the action is certain to exist; from here on only the end
  // handler goes back to the action.
  SetOnTerminate([this](TVantoThread*) { ended(); });
}

void TCheckForUpdateThread::Execute() {
  // The delay is slept in steps of 5 ms so that a request to terminate is noticed almost at once
  // instead of after the whole delay.
  QElapsedTimer slept;
  slept.start();
  while (slept.elapsed() < delayMs_ && !TerminateRequested()) QThread::msleep(5);
  if (TerminateRequested() || QCoreApplication::closingDown()) return;
  // The terminate request is not looked at during the download, which may take up to the transfer
  // timeout. That is why the action has to be able to detach a thread that is still running.
  const TUpdateCheckResult result = QueryUpdate(request_);
  // Every other outcome leaves newVersion_ empty, so a failed automatic check stays silent.
  if (result.Outcome == TUpdateCheckResult::NewerVersion) newVersion_ = result.RemoteVersion;
}

void TCheckForUpdateThread::ended() {
  // Null after Detach; the result is then discarded.
  if (action_) action_->threadDone(newVersion_);
}

void TCheckForUpdateThread::CheckForUpdate(TCheckForUpdateAction& Action, bool Silent, bool ShowMessages,
                                           QString& NewVersion) {
  NewVersion.clear();
  TUpdateCheckResult result;
  {
    // The inner scope ends the busy cursor before any message box opens.
    const BusyCursor busy;
    result = QueryUpdate(Action.Request());
  }
  const auto showError = [&](const QString& Text) {
    if (ShowMessages) ShowMessageBox(Action.ApplicationName(), Text, QString(), mbiError, cbOK);
  };
  switch (result.Outcome) {
    case TUpdateCheckResult::NoConnection: showError(QStringLiteral("Unable to connect to the server.")); return;
    case TUpdateCheckResult::Unreadable:
      showError(QStringLiteral("Unable to connect to the server.") + kCRLF + result.Reply.left(kErrorBoxReplyLimit));
      return;
    case TUpdateCheckResult::NewerVersion:
      // Set before the question is asked, so the caller learns the version whatever the user
      // answers.
      NewVersion = result.RemoteVersion;
      if (ShowMessages) Action.AskDownloadNewVersion(result.RemoteVersion);
      return;
    case TUpdateCheckResult::NoUpdate:
      if (ShowMessages && !Silent) Action.ShowNoUpdateAvailable(result.RemoteVersion);
      return;
  }
}

// ---------------------------------------------------------------------------
// The action

TCheckForUpdateAction::TCheckForUpdateAction(QObject* Owner)
    : TVantoCustomAction(Owner),
      applicationName_(platform::applicationTitle()),
      serverAddress_(QString::fromUtf8(platform::build::kVendorWebAddress)),
      ownVersion_(TVersion::GetFileVersion()) {
  setText(QStringLiteral("Check for &Update..."));
  setToolTip(QStringLiteral("Checks if a newer version of this software is available"));
  setStatusTip(toolTip());
  connect(this, &QAction::triggered, this, guarded([this] { Execute(); }));
  const TVantoRegIniFile registry(platform::RegRoot::CurrentUser,
                                  QStringLiteral("SOFTWARE\\Vanto Software\\") + applicationName_);
  // Only a stored "0" switches the automatic check on; a missing value reads as "1" and keeps it
  // off.
  autoCheckDeactivatedByUser_ =
      registry.ReadString(QString(), QStringLiteral("AutoCheckDeactivatedByUser"), QStringLiteral("1")) !=
      QLatin1String("0");
  const double now = DateTimeToSerial(platform::Clock::current().now());
  // Without a stored time the count starts now, so a first run does not check at once but waits a
  // full interval.
  lastAutoCheck_ = SerialToDateTime(registry.ReadFloat(QString(), QStringLiteral("LastAutoCheck"), now));
}

TCheckForUpdateAction::~TCheckForUpdateAction() {
  // Must come first: until the thread has ended or is detached, its end handler can still call
  // into this object.
  stopThread();
  if (automaticCheck_) {
    // An exception leaving a destructor would end the program, so a failed write is only reported.
    try {
      saveState();
    } catch (const std::exception&) {
      ReportUnhandledException();
    }
  }
}

void TCheckForUpdateAction::Loaded() {
  if (!automaticCheck_ || !TApplicationState::ShowMainForm() || autoCheckDeactivatedByUser_) return;
  const QDateTime now = platform::Clock::current().now();
  // With 30 days and a last check on 1 March at noon, the next one is due after 31 March at noon.
  // A check that is still running is not doubled.
  if (now <= lastAutoCheck_.addDays(automaticCheckInterval_) || thread_) return;
  // Counted from the start of the check, so one that fails also uses up the interval.
  lastAutoCheck_ = now;
  thread_ = new TCheckForUpdateThread(this, automaticCheckDelayMs_);
  thread_->Start();
}

void TCheckForUpdateAction::Execute() {
  QString newVersion;
  TCheckForUpdateThread::CheckForUpdate(*this, false, true, newVersion);
}

void TCheckForUpdateAction::threadDone(const QString& NewVersion) {
  // The thread frees itself after its end, so the pointer is dropped before anything else, even
  // when no question follows.
  thread_ = nullptr;
  // Not while the action is being destroyed.
  if (stopping_ || QCoreApplication::closingDown() || NewVersion.isEmpty()) return;
  AskDownloadNewVersion(NewVersion);
}

void TCheckForUpdateAction::stopThread() {
  if (!thread_) return;
  // Keeps threadDone from opening the question while the action is being destroyed; it still
  // clears thread_.
  stopping_ = true;
  thread_->Terminate();
  QElapsedTimer waited;
  waited.start();
  // The thread's end handler runs here, through the calls it hands over.
  while (thread_ && waited.elapsed() < 3000) {
    // Without this call the end handler would not run while this thread waits, thread_ would stay
    // set and the loop would last the full 3 s.
    CheckSynchronize();
    if (thread_) QThread::msleep(5);
  }
  if (!thread_) return;
  DebugLog(QStringLiteral("TCheckForUpdateAction: the update check did not end within 3 s and is left to end on its own"));
  // The thread works on its own copy of the request, so once detached it needs nothing more from
  // the action.
  thread_->Detach();
  thread_ = nullptr;
}

void TCheckForUpdateAction::saveState() const {
  TVantoRegIniFile registry(platform::RegRoot::CurrentUser,
                            QStringLiteral("SOFTWARE\\Vanto Software\\") + applicationName_);
  registry.BeginUpdate();
  registry.WriteString(QString(), QStringLiteral("AutoCheckDeactivatedByUser"),
                       autoCheckDeactivatedByUser_ ? QStringLiteral("1") : QStringLiteral("0"));
  registry.WriteFloat(QString(), QStringLiteral("LastAutoCheck"), DateTimeToSerial(lastAutoCheck_));
  registry.EndUpdate();
}

TUpdateCheckRequest TCheckForUpdateAction::Request() const {
  TUpdateCheckRequest request;
  request.ServerAddress = serverAddress_;
  request.ArticleID = articleID_;
  request.IsFullVersion = isFullVersion_;
  request.OwnVersion = ownVersion_;
  request.TimeoutMs = transferTimeoutMs_;
  return request;
}

QString TCheckForUpdateAction::appendToServer(const QString& Path) const {
  QString url = serverAddress_;
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url + Path;
}

void TCheckForUpdateAction::AskDownloadNewVersion(const QString& Version) {
  const QString text =
      QStringLiteral("A newer version (V%1) of %2 is now available.").arg(Version, applicationName_) + kCRLF +
      QStringLiteral("Do you want to download the latest version?");
  bool yes = false;
  // Only the automatic variant has the check box. It shows the opposite of
  // autoCheckDeactivatedByUser_, hence the negation on the way in and out.
  if (automaticCheck_) {
    bool regularly = !autoCheckDeactivatedByUser_;
    try {
      yes = ShowTaskDialog(text, tdiInformation, cbYes | cbNo, 0, QStringLiteral("&Check for updates regularly"),
                           regularly) == mbrYes;
    } catch (...) {
      // The choice in the check box is kept even when the dialog ends with an exception.
      autoCheckDeactivatedByUser_ = !regularly;
      throw;
    }
    autoCheckDeactivatedByUser_ = !regularly;
  } else {
    yes = ShowMessageBox(applicationName_, text, QString(), mbiQuestion, cbYes | cbNo) == mbrYes;
  }
  if (!yes) return;
  // Full versions are led to the customer page, others to the page for their article number.
  ExecuteFile(isFullVersion_ ? appendToServer(QStringLiteral("/customers/?language=EN"))
                             : appendToServer(QStringLiteral("/advert/?ad=12&ln=EN&pr=") + QString::number(articleID_)));
}

void TCheckForUpdateAction::ShowNoUpdateAvailable(const QString& Version) {
  const QString text = QStringLiteral("There are no updates available.") + kCRLF +
                       QStringLiteral("You are already using the latest version %1 of %2.").arg(Version, applicationName_);
  if (automaticCheck_) {
    // The check box works as in AskDownloadNewVersion, and its state is kept here too when the
    // dialog throws.
    bool regularly = !autoCheckDeactivatedByUser_;
    try {
      ShowTaskDialog(text, tdiInformation, cbOK, 0, QStringLiteral("&Check for updates regularly"), regularly);
    } catch (...) {
      autoCheckDeactivatedByUser_ = !regularly;
      throw;
    }
    autoCheckDeactivatedByUser_ = !regularly;
  } else {
    ShowMessageBox(applicationName_, text, QString(), mbiInformation, cbOK);
  }
}
