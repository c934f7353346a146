// The program as a new user meets it: started on a real X server (Xvfb) with
// an empty home folder and no XDG variables, closed through the window
// manager's close request (WM_DELETE_WINDOW).

#include "core/database/DatabaseTestSupport.h"
#include "core/options/GOptions.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#if defined(ZAHLORA_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

#if defined(ZAHLORA_HAVE_XCB)

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A viewable top-level window whose name begins with `title`, or 0.
xcb_window_t programWindow(xcb_connection_t* connection, xcb_window_t root, const QByteArray& title) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (!tree) return 0;
  xcb_window_t found = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[i]), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) continue;
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (name) {
      const QByteArray text(static_cast<const char*>(xcb_get_property_value(name)),
                            xcb_get_property_value_length(name));
      if (text.startsWith(title)) found = children[i];
    }
    std::free(name);
  }
  std::free(tree);
  return found;
}

// The window's picture as the X server holds it; null when it has none.
QImage windowPicture(xcb_connection_t* connection, xcb_window_t window) {
  QImage picture;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (!geometry) return picture;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
      nullptr);
  if (image && geometry->depth == 24) {
    picture = QImage(xcb_get_image_data(image), geometry->width, geometry->height, QImage::Format_RGB32).copy();
  }
  std::free(image);
  std::free(geometry);
  return picture;
}

bool hasMoreThanOneColour(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
  return false;
}

// Waits until the window shows something and has stopped changing (its first
// paint is done, however busy the machine), then saves its picture.
void savePictureOncePainted(xcb_connection_t* connection, xcb_window_t window, const QString& file) {
  QImage previous;
  for (int i = 0; i < 600; ++i) {
    QThread::msleep(50);
    const QImage current = windowPicture(connection, window);
    if (!current.isNull() && current == previous && hasMoreThanOneColour(current)) break;
    previous = current;
  }
  previous.save(file);
}

// Runs on the X server: starts the program with the arguments after the
// first two, waits for its window whose title begins with the second, saves
// its picture to the first, asks it to close as a window manager does and
// returns the program's exit status (90 and above: the driver's own failures).
int closingDriver(const QStringList& args) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(ZAHLORA_EXECUTABLE), args.mid(2));
  if (!program.waitForStarted(10000)) return 90;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 91;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_window_t window = 0;
  for (int i = 0; i < 300 && !window && program.state() == QProcess::Running; ++i) {
    QThread::msleep(100);
    window = programWindow(connection, root, args.value(1).toUtf8());
  }
  if (!window) {
    program.kill();
    program.waitForFinished(10000);
    return 92;
  }
  savePictureOncePainted(connection, window, args.value(0));
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = window;
  close.type = atomNamed(connection, "WM_PROTOCOLS");
  close.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  // Asked again every few seconds, as a user would click again, while the
  // program has not ended.
  bool ended = false;
  for (int i = 0; i < 6 && !ended; ++i) {
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(connection);
    ended = program.waitForFinished(5000);
  }
  xcb_disconnect(connection);
  if (!ended) {
    program.kill();
    program.waitForFinished(10000);
    return 93;
  }
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : 94;
}

ZAHLORA_TEST_CHILD("closing-driver", closingDriver);

#endif

QString findFile(const QString& folder, const QString& name) {
  QDirIterator it(folder, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// A home of its own on a fresh X server: empty HOME and TMPDIR, no XDG
// variables, no display but the one xvfb-run makes, German locale.
class OnXServer : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(ZAHLORA_HAVE_XCB)
    GTEST_SKIP() << "needs the xcb library";
#endif
    xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "needs xvfb-run";
    ASSERT_TRUE(root.isValid());
    home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));
    environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
      if (name.startsWith(QStringLiteral("XDG_"))) environment.remove(name);
    }
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
  }

  // Runs the program with `arguments` until its window titled `title` shows,
  // saves its picture under `pictureName`, closes it as a window manager
  // does; the program's exit status.
  int runAndClose(const QString& title, const QString& pictureName, const QStringList& arguments) {
    const QString picture = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + pictureName;
    QDir().mkpath(QFileInfo(picture).absolutePath());
    QProcess xvfb;
    xvfb.setProcessEnvironment(environment);
    xvfb.setProcessChannelMode(QProcess::ForwardedChannels);
    // A display number of its own: two servers started at once by "-a" alone
    // may pick the same one.
    const QString serverNumber = QString::number(100 + QCoreApplication::applicationPid() % 800);
    xvfb.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-n"), serverNumber, QStringLiteral("-s"),
                                    QStringLiteral("-screen 0 1280x1024x24"), QCoreApplication::applicationFilePath(),
                                    QStringLiteral("--child"), QStringLiteral("closing-driver"), picture, title} +
                            arguments);
    if (!xvfb.waitForFinished(120000)) return -1;
    return xvfb.exitStatus() == QProcess::NormalExit ? xvfb.exitCode() : -2;
  }

  // Runs the program without any display; its exit status.
  int runWithoutDisplay(const QStringList& arguments) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ZAHLORA_EXECUTABLE), arguments);
    if (!program.waitForFinished(60000)) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
  }

  QString xvfbRun;
  QTemporaryDir root;
  QString home;
  QProcessEnvironment environment;
};

TEST_F(OnXServer, ANewUserStartsWithAPrivateDatabaseAndTheAccountsPageIsStoredAtClose) {
  EXPECT_EQ(runAndClose(QStringLiteral("Zahlora"), QStringLiteral("MainWindowNewUser.png"), {}), 0);

  const QString database = findFile(home, QStringLiteral("eu.mdb"));
  ASSERT_FALSE(database.isEmpty());
  EXPECT_EQ(dbtest::fileMode(database), 0600);
  const QString settings = findFile(home, QStringLiteral("Zahlora.config"));
  ASSERT_FALSE(settings.isEmpty());
  const auto stored = TVantoGlobalOptions::Create<TGlobalOptions>(true, settings, 0, true);
  EXPECT_EQ(stored->InitialFrame(), 0);
  EXPECT_EQ(stored->LastAccount(), -1);
}

// The settings switch shows the settings dialog on its own; closing it
// through the window manager is a cancel: no setting changes, and the main
// window never appears.
TEST_F(OnXServer, TheSettingsSwitchShowsTheDialogWhoseCloseRequestChangesNoSetting) {
  // An account switch without a name: the settings are made and stored.
  ASSERT_EQ(runWithoutDisplay({QStringLiteral("/ACCOUNT")}), 0);
  const QString settings = findFile(home, QStringLiteral("Zahlora.config"));
  ASSERT_FALSE(settings.isEmpty());
  {
    const auto options = TVantoGlobalOptions::Create<TGlobalOptions>(true, settings, 0, true);
    options->SepaOptions()->SetFileName(QStringLiteral("Eigene.xml"));
    options->Save();
  }

  EXPECT_EQ(runAndClose(QStringLiteral("Properties"), QStringLiteral("SettingsSwitch.png"), {QStringLiteral("/SETTINGS")}),
            0);

  const auto stored = TVantoGlobalOptions::Create<TGlobalOptions>(true, settings, 0, true);
  EXPECT_EQ(stored->SepaOptions()->FileName(), QStringLiteral("Eigene.xml"));
  EXPECT_EQ(stored->InitialFrame(), 0);
}

}  // namespace
