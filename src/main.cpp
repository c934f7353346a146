#include "app/VersionCaption.h"
#include "platform/ProgramInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(platform::applicationTitle());
  QApplication::setOrganizationName(platform::programVersionInfo().companyName);
  QApplication::setApplicationVersion(platform::programVersionInfo().fileVersion);

  QMainWindow window;
  window.setObjectName(QStringLiteral("Zahlora2MainForm"));
  window.setWindowTitle(VersionCaption());
  window.resize(900, 600);
  window.show();
  return QApplication::exec();
}
