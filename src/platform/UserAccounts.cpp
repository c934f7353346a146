/*
 * Translates between account names and numeric ids through the reentrant passwd and group calls.
 * The four look-ups share one retry loop that owns the text buffer, and each passes it a lambda
 * that copies the wanted field out. An id look-up answers nullopt on failure and a name look-up an
 * empty string, so a missing entry and an error look the same to the caller.
 */
#include "platform/UserAccounts.h"

#include <QByteArray>
#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::accounts {
namespace {

// Calls a reentrant look-up with a buffer that grows while it is too small.
template <typename Record, typename Lookup>
bool lookUp(Record& record, Lookup&& call) {
  std::vector<char> buffer(1024);
  for (;;) {
    Record* found = nullptr;
    const int rc = call(&record, buffer.data(), buffer.size(), &found);
    // Sizes run 1024, 4096, 16384 and so on to 1048576 bytes; ERANGE at that last size falls
    // through to the failure below, which ends the loop.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    // A missing entry can come back as rc 0 with a null result, so both are tested.
    if (rc != 0 || found == nullptr) return false;
    return true;
  }
}

}  // namespace

std::optional<uid_t> userId(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  const QByteArray n = name.toLocal8Bit();
  passwd pw{};
  uid_t uid = 0;
  const bool ok = lookUp(pw, [&](passwd* r, char* b, size_t s, passwd** f) {
    const int rc = ::getpwnam_r(n.constData(), r, b, s, f);
    if (rc == 0 && *f) uid = (*f)->pw_uid;
    return rc;
  });
  // 0 is a real id (root), so the look-up's success, not the value, decides.
  return ok ? std::optional<uid_t>(uid) : std::nullopt;
}

std::optional<gid_t> groupId(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  const QByteArray n = name.toLocal8Bit();
  group gr{};
  gid_t gid = 0;
  const bool ok = lookUp(gr, [&](group* r, char* b, size_t s, group** f) {
    const int rc = ::getgrnam_r(n.constData(), r, b, s, f);
    if (rc == 0 && *f) gid = (*f)->gr_gid;
    return rc;
  });
  return ok ? std::optional<gid_t>(gid) : std::nullopt;
}

QString userName(uid_t uid) {
  passwd pw{};
  QString name;
  lookUp(pw, [&](passwd* r, char* b, size_t s, passwd** f) {
    const int rc = ::getpwuid_r(uid, r, b, s, f);
    // pw_name points into the buffer of lookUp(), which is gone once that returns; the text has to
    // be copied here.
    if (rc == 0 && *f) name = QString::fromLocal8Bit((*f)->pw_name);
    return rc;
  });
  return name;
}

QString groupName(gid_t gid) {
  group gr{};
  QString name;
  lookUp(gr, [&](group* r, char* b, size_t s, group** f) {
    const int rc = ::getgrgid_r(gid, r, b, s, f);
    if (rc == 0 && *f) name = QString::fromLocal8Bit((*f)->gr_name);
    return rc;
  });
  return name;
}

QString computerName() {
  char buffer[256] = {};
  // One byte is held back so that a name cut to fit still ends in the zero set above.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return QString::fromLocal8Bit(buffer);
}

}  // namespace platform::accounts
