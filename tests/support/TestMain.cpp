// Test entry point. Every test process runs with HOME and the XDG folders in a
// fresh temporary folder, so no test reads or writes the user's real files,
// and with a QApplication on the offscreen platform.

#include "support/ChildProcess.h"
#include "support/IsolatedHome.h"

#include "platform/CLibraryLocale.h"
#include "platform/tables/IsolatedTableSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

void isolateHome(const QString& root) {
  IsolateHome(root);
  qunsetenv("XDG_CONFIG_DIRS");
  qunsetenv("XDG_DATA_DIRS");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A child process shares the parent's isolated home (inherited environment).
  const bool child = argc >= 2 && std::string(argv[1]) == "--child";
  std::optional<QTemporaryDir> root;
  if (!child) {
    root.emplace();
    if (!root->isValid()) return 2;
    isolateHome(root->path());
  }
  QApplication app(argc, argv);
  platform::SetCLibraryLocale();  // as the program does
  platform::IsolatedTableSource::setReaderProgram(QStringLiteral(ZAHLORA_TABLE_READER));
  int childExit = 0;
  if (testsupport::runChildIfRequested(argc, argv, childExit)) return childExit;
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
