/*
 * Drives the update check from request to result: what it asks the server, how it reads the reply,
 * what it tells the user, which page it opens and what it keeps in the registry. A scripted
 * loopback server, a replaced xdg-open and a scripted prompter stand at its three outer ends. The
 * server lives on the test's own thread and answers only while that thread handles events, which a
 * manual check must do inside trigger() and the automatic tests do through qWaitFor. The fixture
 * gives each test fresh registry folders and no inherited proxy settings.
 */
#include "common/controls/CheckForUpdate.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/support/DelphiDateTime.h"
#include "common/support/VantoUtils.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An HTTP server on 127.0.0.1 that answers every request with the next
// scripted response (the last one again when the script is used up) and
// keeps the request heads it got.
class LoopbackServer : public QObject {
 public:
  struct Response {
    // serve() adds Content-Length and Connection itself, so a head given here must not carry them
    // or end in a line break.
    QByteArray head;  // status line and header lines, without the empty line
    QByteArray body;
    bool silent = false;  // accept and never answer
  };

  static Response ok(const QByteArray& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain", body};
  }
  static Response status(const QByteArray& statusLine, const QByteArray& body) { return {statusLine, body}; }

  LoopbackServer() {
    // Without a port argument the system picks a free one, so test programs running side by side
    // do not collide.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, hence the loop until none is left.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      }
    });
  }

  // Replaces the remaining responses but keeps the recorded requests, so a test that scripts more
  // than once sees the requests of all rounds together.
  void script(QList<Response> responses) { responses_ = std::move(responses); }
  // Has no trailing slash, as callers append paths that begin with one.
  QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  quint16 port() const { return server_.serverPort(); }
  const QList<QByteArray>& requests() const { return requests_; }
  // The override cursor at the time of each request (the arrow when none).
  const QList<Qt::CursorShape>& cursorsWhileAsked() const { return cursorsWhileAsked_; }

 private:
  void serve(QTcpSocket* socket) {
    // A request head may arrive in pieces over several readyRead signals, so the bytes are
    // gathered per socket until the empty line is there.
    QByteArray& pending = pending_[socket];
    pending += socket->readAll();
    qsizetype end;
    // An incomplete head gives -1 and leaves the bytes for the next signal. Both ways through the
    // body return, so one call answers at most one request.
    while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
      requests_.append(pending.left(end));
      // Read while the client is still waiting for its answer, which is the moment the busy cursor
      // has to be up.
      const QCursor* cursor = QApplication::overrideCursor();
      cursorsWhileAsked_.append(cursor ? cursor->shape() : Qt::ArrowCursor);
      pending.remove(0, end + 4);
      const Response response = responses_.isEmpty() ? ok(QByteArray()) : responses_.first();
      // The last response stays in the list. A single scripted 407 therefore answers both the
      // first request and the one repeated with a login.
      if (responses_.size() > 1) responses_.removeFirst();
      // The request is already recorded and the socket stays open, so a test can see that the
      // check has arrived here and is now hanging.
      if (response.silent) return;
      socket->write(response.head + "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + response.body);
      // Closes only after the written bytes have gone out, so large bodies are not cut off by the
      // server.
      socket->disconnectFromHost();
      return;
    }
  }

  QTcpServer server_;
  QList<Response> responses_;
  QList<QByteArray> requests_;
  QList<Qt::CursorShape> cursorsWhileAsked_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

// Takes xdg-open's place on the search path and records what it is given.
class FakeOpener {
 public:
  // The old path is saved before it is changed, and the folder goes in front of it: the replaced
  // xdg-open is found first while the other programs stay reachable.
  FakeOpener() : oldPath_(qgetenv("PATH")) {
    QFile script(dir_.filePath(QStringLiteral("xdg-open")));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The arg() call fills in only %1, the folder; $1 is left for the shell, which puts the
    // address it was called with there.
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1/opened.txt'\n").arg(dir_.path()).toUtf8());
    // Closing flushes the text to disk, so the script is complete before anything can start it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.path().toLocal8Bit() + ':' + oldPath_);
  }
  ~FakeOpener() { qputenv("PATH", oldPath_); }

  // What was opened, once the opener has written its whole line; the limit
  // only ends a test that hangs.
  QString opened() const {
    // The opener is a process of its own, so the file may be missing or half written at first and
    // is read afresh on each poll. The final line break marks the end of echo's output and stays
    // in the result, which is why expected addresses end in \n.
    QString text;
    (void)QTest::qWaitFor(
        [&] {
          QFile file(dir_.filePath(QStringLiteral("opened.txt")));
          text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
          return text.endsWith(QLatin1Char('\n'));
        },
        60000);
    return text;
  }

 private:
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

// Handed to the scripted prompter as its failure callback, so that its complaints become test
// failures.
void failTest(const QString& message) { ADD_FAILURE() << message.toStdString(); }

// Holds what the tests share: the server, the registry folders and helpers that run one manual
// check and return its message as text. An action made by action() already points to this server.
class CheckForUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without valid registry folders.
    ASSERT_TRUE(dir_.isValid());
    platform::Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), dir_.filePath(QStringLiteral("hklm")));
    // A proxy set on the developer's machine could divert the requests from the loopback server.
    // Tests that want a proxy set http_proxy themselves after this.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      saved_.append({name, qgetenv(name)});
      qunsetenv(name);
    }
  }
  void TearDown() override {
    // Override cursors form a stack. One left behind fails this test, and the loop below then pops
    // the rest so that the next test starts without any.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    for (const auto& [name, value] : saved_)
      if (!value.isNull()) qputenv(name, value);
    platform::Registry::setRootDirectories({}, {});
  }

  std::unique_ptr<TCheckForUpdateAction> action() {
    auto result = std::make_unique<TCheckForUpdateAction>();
    result->SetServerAddress(server.address());
    result->SetOwnVersion(TVersion(QStringLiteral("2.2.0.22")));
    return result;
  }

  // The texts of the single message a manual check showed.
  QString checkShows(const QByteArray& reply, platform::PromptButton answer = platform::PromptButton::Ok) {
    server.script({LoopbackServer::ok(reply)});
    return checkShowsScripted(answer);
  }
  // Runs one manual check on the given action, or on a fresh one if none is given, and returns its
  // message. A caller's action must be set up beforehand and lives on, so that several checks can
  // follow each other on it.
  QString checkShowsScripted(platform::PromptButton answer = platform::PromptButton::Ok,
                             TCheckForUpdateAction* checked = nullptr) {
    platform::ScriptedPrompter prompter(failTest);
    prompter.expect(QString(), answer);
    std::unique_ptr<TCheckForUpdateAction> own;
    if (!checked) {
      own = action();
      checked = own.get();
    }
    checked->trigger();
    // A wrong number of messages comes back as text such as "0 messages". The caller's comparison
    // then fails with a readable reason, and first() is not called on an empty list.
    if (prompter.asked().size() != 1) return QStringLiteral("%1 messages").arg(prompter.asked().size());
    const platform::Prompt& shown = prompter.asked().first();
    return shown.instruction + shown.content;
  }

  LoopbackServer server;
  QTemporaryDir dir_;
  QList<std::pair<const char*, QByteArray>> saved_;
};

// Stands alone when the server gave nothing to show; otherwise the reply follows after a line
// break.
const QString kNoConnection = QStringLiteral("Unable to connect to the server.");

}  // namespace

TEST_F(CheckForUpdateTest, ANewerVersionIsOfferedAndYesOpensTheProductPage) {
  // Must exist before the check runs, because the answer Yes starts the opener from within it.
  FakeOpener opener;
  // In the reply only the first dot separates: 2.31 is read as major 2, minor 3, release 1 and
  // shown as V2.3.1.
  EXPECT_EQ(checkShows("2.31", platform::PromptButton::Yes),
            QStringLiteral("A newer version (V2.3.1) of Zahlora is now available.\r\n"
                           "Do you want to download the latest version?"));
  EXPECT_EQ(opener.opened(), server.address() + QStringLiteral("/advert/?ad=12&ln=EN&pr=0\n"));

  ASSERT_EQ(server.requests().size(), 1);
  const QByteArray request = server.requests().first();
  EXPECT_TRUE(request.startsWith("GET /functions/getCurrentVersion.php?article=0 HTTP/1.1\r\n")) << request.data();
  EXPECT_TRUE(request.contains("\r\nUser-Agent: Zahlora\r\n")) << request.data();
  EXPECT_TRUE(request.contains("\r\nCache-Control: no-cache\r\n")) << request.data();
  EXPECT_TRUE(request.contains("\r\nPragma: no-cache")) << request.data();
  EXPECT_EQ(server.cursorsWhileAsked(), QList<Qt::CursorShape>({Qt::BusyCursor}));
}

TEST_F(CheckForUpdateTest, RepliesAndWhatTheUserIsTold) {
  const QString newer = QStringLiteral("A newer version (V%1) of Zahlora is now available.\r\n"
                                       "Do you want to download the latest version?");
  // The first digit after the dot is the minor number and the rest the release, so 2.315 becomes
  // 2.3.15, and a bare 12 becomes 12.0. Surrounding white space is ignored, and a blank reply
  // counts as none. Anything else that is not a version, such as 2,31 with a comma, is shown to
  // the user as it came.
  const struct {
    QByteArray reply;
    QString shown;
  } cases[] = {
      {"2.2", QStringLiteral("There are no updates available.\r\n"
                             "You are already using the latest version 2.2 of Zahlora.")},
      {"2.315", newer.arg(QStringLiteral("2.3.15"))},
      {"2.3", newer.arg(QStringLiteral("2.3"))},
      {"12", newer.arg(QStringLiteral("12.0"))},
      {"2.31\r\n", newer.arg(QStringLiteral("2.3.1"))},
      {"<html><body>Wartung</body></html>", kNoConnection + QStringLiteral("\r\n<html><body>Wartung</body></html>")},
      {"", kNoConnection},
      {" \r\n", kNoConnection},
      {"2,31", kNoConnection + QStringLiteral("\r\n2,31")},
      {"\xE4nderung 2\x80", kNoConnection + QStringLiteral("\r\n\u00E4nderung 2\u20AC")},  // Windows-1252
  };
  for (const auto& c : cases) EXPECT_EQ(checkShows(c.reply, platform::PromptButton::No), c.shown) << c.reply.data();
}

TEST_F(CheckForUpdateTest, AnErrorPageIsShownAsTheReplyCutTo2000Characters) {
  // The body of an error page is shown like any other reply that holds no version; the 404 status
  // line itself does not appear.
  server.script({LoopbackServer::status("HTTP/1.1 404 Not Found", "<h1>Not Found</h1>")});
  EXPECT_EQ(checkShowsScripted(), kNoConnection + QStringLiteral("\r\n<h1>Not Found</h1>"));

  server.script({LoopbackServer::ok(QByteArray(3000, 'x'))});
  // The limit counts the reply alone: of 3000 characters 2000 remain, with the fixed sentence and
  // the line break in addition.
  EXPECT_EQ(checkShowsScripted(), kNoConnection + QStringLiteral("\r\n") + QString(2000, QLatin1Char('x')));
}

TEST_F(CheckForUpdateTest, NoServerNoAnswerAndEndlessAnswers) {
  // Listening and closing again yields a port that was free a moment ago, so a connection to it is
  // refused at once.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();

  auto check = action();
  check->SetServerAddress(refused);
  EXPECT_EQ(checkShowsScripted(platform::PromptButton::Ok, check.get()), kNoConnection);

  check->SetServerAddress(QString());  // built without an address
  EXPECT_EQ(checkShowsScripted(platform::PromptButton::Ok, check.get()), kNoConnection);

  // Only the silent flag is set. The request is accepted and never answered, so nothing but the
  // 300 ms time-out can end this check; the five seconds below leave room for a slow machine.
  server.script({{{}, {}, true}});
  check->SetServerAddress(server.address());
  check->SetTransferTimeoutMs(300);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(checkShowsScripted(platform::PromptButton::Ok, check.get()), kNoConnection);
  EXPECT_LT(clock.elapsed(), 5000);

  // Ten megabytes of digits: only the first 64 KiB are read.
  QString text;
  server.script({LoopbackServer::ok(QByteArray(10 * 1024 * 1024, '7'))});
  // The character limit is the largest int and cannot cut anything, so the byte limit decides.
  // Each digit is one byte, which makes characters and bytes equal here.
  DownloadUrlText(server.address() + QStringLiteral("/big"), true, 2147483647, text, 5000);
  EXPECT_EQ(text.size(), kDownloadByteLimit);
  // With the same reply the smaller character limit now decides.
  DownloadUrlText(server.address() + QStringLiteral("/big"), true, 100, text, 5000);
  EXPECT_EQ(text.size(), 100);
}

// The server that says which version to fetch must prove who it is: a plain
// http address of another machine is not asked at all.
TEST_F(CheckForUpdateTest, OnlyHttpsAddressesAreAsked) {
  server.script({LoopbackServer::ok("9.9.9.9")});
  // The proxy is this very server, so a request to the foreign host would land here and be
  // recorded, although names under .invalid never resolve. An empty request list thus shows that
  // nothing was sent, rather than that it got lost.
  qputenv("http_proxy", server.address().toLatin1());
  auto check = action();
  check->SetServerAddress(QStringLiteral("http://updates.zahlora.invalid"));
  EXPECT_EQ(checkShowsScripted(platform::PromptButton::Ok, check.get()), kNoConnection);
  EXPECT_TRUE(server.requests().isEmpty());
}

// The server plays the proxy and refuses every time. The check asks for a login once, repeats the
// request with it, and after the second refusal shows the proxy's text instead of asking again.
TEST_F(CheckForUpdateTest, AProxyThatAsksForALoginIsAnsweredOnce) {
  server.script({LoopbackServer::status("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"Zahlora test\"",
                                        "Anmeldung erforderlich")});
  qputenv("http_proxy", server.address().toLatin1());
  // Plays the user in the login dialog: fills in both edits and accepts, without the dialog being
  // run by exec().
  controlstest::ScopedModalRunner login([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("UserEdit"))->setText(QStringLiteral("kasse"));
    dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("geheim"));
    return int(QDialog::Accepted);
  });
  auto check = action();
  // Plain http is taken only for this machine (no server of these tests has TLS).
  check->SetServerAddress(QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(checkShowsScripted(platform::PromptButton::Ok, check.get()),
            kNoConnection + QStringLiteral("\r\nAnmeldung erforderlich"));
  EXPECT_EQ(login.runs, 1);
  ASSERT_EQ(server.requests().size(), 2);
  // A client sends the full address in the request line only to a proxy, which shows that the
  // request did not go directly to port 9.
  EXPECT_TRUE(server.requests()[0].startsWith("GET http://127.0.0.1:9/functions/")) << server.requests()[0].data();
  EXPECT_FALSE(server.requests()[0].contains("Proxy-Authorization"));
  // Basic authentication sends user and password joined by a colon in Base64.
  EXPECT_TRUE(server.requests()[1].contains("Proxy-Authorization: Basic " +
                                            QByteArray("kasse:geheim").toBase64()))
      << server.requests()[1].data();
}

TEST_F(CheckForUpdateTest, TheFullVersionAsksForItsLineAndOpensTheCustomerPage) {
  FakeOpener opener;
  server.script({LoopbackServer::ok("9.1")});
  auto check = action();
  check->SetIsFullVersion(true);
  check->SetArticleID(77);
  EXPECT_TRUE(checkShowsScripted(platform::PromptButton::Yes, check.get()).contains(QStringLiteral("V9.1")));
  // The blank after full=1 belongs to the comparison: it ends the address, so no further parameter
  // can follow unnoticed.
  EXPECT_TRUE(server.requests().first().startsWith("GET /functions/getCurrentVersion.php?article=77&full=1 "));
  EXPECT_EQ(opener.opened(), server.address() + QStringLiteral("/customers/?language=EN\n"));
}

TEST_F(CheckForUpdateTest, TheKeyIsCreatedAndOnlyTheAutomaticModeWritesItsValues) {
  const QString key = QStringLiteral("SOFTWARE\\Vanto Software\\Zahlora");
  // With the time standing still, the stored and the reported moments can be compared exactly.
  platform::ScopedFixedClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
  {
    // The block ends the action's life before the registry is read, so values written on
    // destruction would be noticed too.
    auto check = action();
    EXPECT_TRUE(platform::Registry::keyExists(platform::RegRoot::CurrentUser, key));
    EXPECT_TRUE(check->AutoCheckDeactivatedByUser());
    // Nothing is stored yet, so the present moment counts as the last check.
    EXPECT_EQ(check->LastAutoCheck(), clock.clock().now());
    check->SetAutoCheckDeactivatedByUser(false);
  }
  // The setting was changed above, but without the automatic mode it leaves no value behind.
  EXPECT_TRUE(platform::Registry::valueNames(platform::RegRoot::CurrentUser, key).isEmpty());

  {
    auto check = action();
    check->SetAutomaticCheck(true);
    check->SetAutoCheckDeactivatedByUser(false);
  }
  EXPECT_EQ(platform::Registry::readString(platform::RegRoot::CurrentUser, key,
                                           QStringLiteral("AutoCheckDeactivatedByUser")),
            QStringLiteral("0"));
  // The clock moves on by a month so that a date read from the registry, 1 March, differs from the
  // fallback to the present, 1 April.
  clock.clock().set(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
  auto check = action();
  EXPECT_FALSE(check->AutoCheckDeactivatedByUser());
  EXPECT_EQ(check->LastAutoCheck(), QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
}

namespace {

// Answers every question with No and notes on which thread it was asked.
class ThreadNotingPrompter final : public platform::Prompter {
 public:
  // install() hands back the prompter it replaces, and the destructor puts that one back, so these
  // objects must end in reverse order of their creation.
  ThreadNotingPrompter() : previous_(platform::Prompter::install(this)) {}
  ~ThreadNotingPrompter() override { platform::Prompter::install(previous_); }
  platform::PromptReply ask(const platform::Prompt& prompt) override {
    asked.append(prompt);
    threads.append(QThread::currentThread());
    // The false reports the check box of the question as cleared, which the action takes as the
    // user switching the automatic check off.
    return platform::PromptReply::standard(platform::PromptButton::No, false);
  }
  QList<platform::Prompt> asked;
  QList<QThread*> threads;

 private:
  platform::Prompter* previous_;
};

}  // namespace

TEST_F(CheckForUpdateTest, TheAutomaticCheckAsksOnTheUserInterfaceThreadOnly) {
  const QDateTime start(QDate(2026, 5, 4), QTime(8, 0));
  // Must be in place before the action is made, since a new action without stored values takes
  // this moment as its last check.
  platform::ScopedFixedClock clock(start);
  server.script({LoopbackServer::ok("2.31")});
  ThreadNotingPrompter prompter;
  {
    auto check = action();
    check->SetAutomaticCheck(true);
    // Needed because a new action starts out as deactivated.
    check->SetAutoCheckDeactivatedByUser(false);
    check->SetAutomaticCheckDelayMs(10);
    check->Loaded();
    EXPECT_EQ(check->CheckThread(), nullptr) << "not due before the interval has passed";

    // After 31 days the interval has passed, so the same call that did nothing before now starts a
    // thread.
    clock.clock().set(start.addDays(31));
    check->Loaded();
    // A QPointer turns null when the thread object is deleted, so its end can be seen later
    // without touching freed memory.
    const QPointer<QThread> thread = check->CheckThread();
    ASSERT_TRUE(thread);
    // The date is already moved on when the check starts, before any answer has come.
    EXPECT_EQ(check->LastAutoCheck(), start.addDays(31));
    // The waiting also runs the event loop, without which neither the server could answer nor the
    // question reach this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.asked.size() == 1; }, 60000));
    EXPECT_EQ(prompter.threads.first(), QApplication::instance()->thread());
    const platform::Prompt& question = prompter.asked.first();
    EXPECT_TRUE(question.content.startsWith(QStringLiteral("A newer version (V2.3.1) of Zahlora is now available.")));
    EXPECT_EQ(question.verificationText, QStringLiteral("&Check for updates regularly"));
    EXPECT_TRUE(question.verificationChecked);
    EXPECT_TRUE(check->AutoCheckDeactivatedByUser()) << "the box was cleared";
    EXPECT_EQ(check->CheckThread(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 60000)) << "the thread frees itself";
  }
  const QString key = QStringLiteral("SOFTWARE\\Vanto Software\\Zahlora");
  EXPECT_EQ(platform::Registry::readString(platform::RegRoot::CurrentUser, key,
                                           QStringLiteral("AutoCheckDeactivatedByUser")),
            QStringLiteral("1"));
  // Checks only that a value was stored, not what it holds.
  EXPECT_TRUE(platform::Registry::readBinary(platform::RegRoot::CurrentUser, key, QStringLiteral("LastAutoCheck")));
}

// Three times matter here: destruction waits about 3 s, the transfer gives up after 6 s, and the
// bounds of 2900 and 5900 ms tell the two apart with some tolerance.
TEST_F(CheckForUpdateTest, DestroyingTheActionWaitsThreeSecondsForAHangingCheck) {
  const QDateTime start(QDate(2026, 5, 4), QTime(8, 0));
  platform::ScopedFixedClock clock(start);
  server.script({{{}, {}, true}});
  auto check = action();
  check->SetAutomaticCheck(true);
  check->SetAutoCheckDeactivatedByUser(false);
  check->SetAutomaticCheckDelayMs(0);
  check->SetTransferTimeoutMs(6000);
  clock.clock().set(start.addDays(31));
  check->Loaded();
  const QPointer<QThread> thread = check->CheckThread();
  ASSERT_TRUE(thread);
  // Makes sure the check really hangs in its transfer before the action goes away.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 60000));

  // Measures real time, as the platform clock stands still in this test.
  QElapsedTimer clockOnTheWall;
  clockOnTheWall.start();
  // Blocks until the wait is over; the thread then outlives the action and has to end without it.
  check.reset();
  EXPECT_GE(clockOnTheWall.elapsed(), 2900);
  EXPECT_LT(clockOnTheWall.elapsed(), 5900) << "gave up before the transfer's own time-out";
  // The abandoned check ends with its time-out and frees itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 60000));
}
