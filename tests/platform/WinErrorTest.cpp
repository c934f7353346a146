/*
 * Checks how POSIX errno values become Windows error codes and how those codes become text. The
 * same errno can give different codes: the caller passes a context, or passes the path and lets
 * the function look at it.
 */
#include "platform/WinError.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

// The context matters where Windows splits one errno in two: ENOENT is 2, but 3 with MissingPath,
// and EEXIST is 183, but 80 with CreateFile.
TEST(WinError, ErrnoMapsToTheWindowsCode) {
  const struct { int err; ErrnoContext ctx; int code; } cases[] = {
      {0, ErrnoContext::General, 0},
      {ENOENT, ErrnoContext::General, 2},
      {ENOENT, ErrnoContext::MissingPath, 3},
      {ENOTDIR, ErrnoContext::General, 3},
      {EACCES, ErrnoContext::General, 5},
      {EPERM, ErrnoContext::General, 5},
      {EEXIST, ErrnoContext::General, 183},
      {EEXIST, ErrnoContext::CreateFile, 80},
      {ENOTEMPTY, ErrnoContext::General, 145},
      {EINVAL, ErrnoContext::General, 87},
      {ENAMETOOLONG, ErrnoContext::General, 206},
      {EBUSY, ErrnoContext::General, 32},
      {ENOSPC, ErrnoContext::General, 112},
      {EROFS, ErrnoContext::General, 19},
      {EXDEV, ErrnoContext::General, 17},
      {EHOSTDOWN, ErrnoContext::General, 31},  // anything unlisted is a general failure, never 0
  };
  for (const auto& c : cases) EXPECT_EQ(winErrorFromErrno(c.err, c.ctx), c.code) << "errno " << c.err;
}

TEST(WinError, AMissingFileIsTwoAndAMissingFolderThree) {
  QTemporaryDir dir;
  EXPECT_EQ(winErrorFromErrnoForPath(ENOENT, dir.filePath(QStringLiteral("missing.txt"))), 2);
  // The folder "no" does not exist, so the same ENOENT now means a missing path.
  EXPECT_EQ(winErrorFromErrnoForPath(ENOENT, dir.filePath(QStringLiteral("no/missing.txt"))), 3);
  // A missing parent changes only the ENOENT result; EACCES stays 5.
  EXPECT_EQ(winErrorFromErrnoForPath(EACCES, dir.filePath(QStringLiteral("no/missing.txt"))), 5);
}

TEST(WinError, EveryMappedCodeHasItsOwnTextWithoutLineBreak) {
  for (int code : {0, 2, 3, 5, 17, 19, 32, 80, 87, 112, 145, 183, 206}) {
    const QString text = GetSystemErrorText(code);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) << code;
    // The fallback text is not empty and has no line break, so only this check catches a mapped
    // code that lacks its own text.
    EXPECT_FALSE(text.startsWith(QLatin1String("Unknown"))) << code;
  }
  EXPECT_EQ(GetSystemErrorText(2), QStringLiteral("The system cannot find the file specified."));
  EXPECT_EQ(GetSystemErrorText(99999), QStringLiteral("Unknown error (99999)."));
}
