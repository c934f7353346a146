/*
 * Runs a body in a forked child under a file-size limit and recognises leftover temporary files by
 * the shape of their names.
 */
#include "support/FileSizeLimit.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Only the low eight bits of the body's result come back: 256 reads as 0, -1 as 255.
int runWithFileSizeLimit(qint64 limitBytes, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(250);
    ::_exit(body() & 0xff);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QStringList leftoverTemporaryFiles(const QString& folder) {
  QStringList found;
  const auto entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : entries) {
    // Needs a dot before the last six characters: ".pay.xml.Ab12Cd" has 15 characters and a dot at
    // index 8.
    if (name.startsWith(QLatin1Char('.')) && name.size() > 7 && name.at(name.size() - 7) == QLatin1Char('.'))
      found << name;
  }
  return found;
}

}  // namespace testsupport
