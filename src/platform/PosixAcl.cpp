/*
 * Reads and writes access lists as raw extended attributes and reports failures as Windows error
 * codes. Reading goes from the attribute's bytes through a size and version check to a list of
 * entries; writing sorts the list, adds a mask where named entries need one, and turns it back
 * into bytes. The access list can also live in the mode bits alone, so its two functions deal with
 * both places, while the default list has only its attribute. Nothing is kept between calls.
 */
#include "platform/PosixAcl.h"

#include "platform/WinError.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::posixacl {
namespace {

constexpr const char* kAccessName = "system.posix_acl_access";
constexpr const char* kDefaultName = "system.posix_acl_default";
constexpr quint32 kVersion = 2;
constexpr quint32 kUndefinedId = 0xFFFFFFFFu;

// Layout of the attribute: a 32-bit version, then 8-byte entries
// (16-bit tag, 16-bit permissions, 32-bit id), little-endian.
QList<Entry> decode(const QByteArray& data, bool& ok) {
  QList<Entry> out;
  // Three entries make 4 + 3 * 8 = 28 bytes; a length that leaves a partial entry is refused
  // before anything is read.
  ok = data.size() >= 4 && (data.size() - 4) % 8 == 0;
  if (!ok) return out;
  const char* const bytes = data.constData();
  quint32 version = 0;
  std::memcpy(&version, bytes, 4);
  ok = version == kVersion;
  for (qsizetype at = 4; ok && at + 8 <= data.size(); at += 8) {
    Entry e;
    std::memcpy(&e.tag, bytes + at, 2);
    std::memcpy(&e.perm, bytes + at + 2, 2);
    std::memcpy(&e.id, bytes + at + 4, 4);
    if (e.tag != User && e.tag != Group) e.id = 0;
    out.append(e);
  }
  return out;
}

QByteArray encode(const QList<Entry>& entries) {
  QByteArray data(4 + 8 * entries.size(), '\0');
  std::memcpy(data.data(), &kVersion, 4);
  qsizetype at = 4;
  for (const Entry& e : entries) {
    const quint32 id = (e.tag == User || e.tag == Group) ? e.id : kUndefinedId;
    std::memcpy(data.data() + at, &e.tag, 2);
    std::memcpy(data.data() + at + 2, &e.perm, 2);
    std::memcpy(data.data() + at + 4, &id, 4);
    at += 8;
  }
  return data;
}

// A missing attribute, or a file system without such attributes, is success with `present` false,
// so callers can tell it from a real error. The list may grow between asking for its size and
// reading it; ERANGE then starts over with the new size, three tries in all.
int readAttribute(const QString& path, const char* name, QByteArray& out, bool& present) {
  const QByteArray p = QFile::encodeName(path);
  present = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = ::getxattr(p.constData(), name, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return ERROR_SUCCESS;
      return winErrorFromErrnoForPath(errno, path);
    }
    out.resize(size);
    const ssize_t got = ::getxattr(p.constData(), name, out.data(), out.size());
    if (got >= 0) {
      out.resize(got);
      present = true;
      return ERROR_SUCCESS;
    }
    if (errno != ERANGE) return winErrorFromErrnoForPath(errno, path);
  }
  return ERROR_GEN_FAILURE;
}

void normalise(QList<Entry>& entries) {
  // The tag values rise in the order the kernel expects, so sorting by number is enough; ids order
  // the named entries within a tag.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  const bool named = std::any_of(entries.begin(), entries.end(),
                                 [](const Entry& e) { return e.tag == User || e.tag == Group; });
  const bool hasMask = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.tag == Mask; });
  if (named && !hasMask) {
    // The mask caps named users, the owning group and named groups, so their union takes nothing
    // away: a named user with 6 and an owning group with 5 give 7.
    quint16 mask = 0;
    for (const Entry& e : entries) {
      if (e.tag == User || e.tag == GroupObj || e.tag == Group) mask |= e.perm;
    }
    const auto otherAt = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.tag == Other; });
    entries.insert(otherAt, Entry{Mask, mask, 0});
  }
}

quint16 permOf(const QList<Entry>& entries, quint16 tag) {
  for (const Entry& e : entries) {
    if (e.tag == tag) return e.perm & 7;
  }
  return 0;
}

}  // namespace

int readAccess(const QString& path, QList<Entry>& entries) {
  entries.clear();
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return winErrorFromErrnoForPath(errno, path);
  QByteArray data;
  bool present = false;
  if (const int code = readAttribute(path, kAccessName, data, present); code != ERROR_SUCCESS) return code;
  bool ok = false;
  if (present) entries = decode(data, ok);
  // Data that cannot be decoded or holds no entries counts as no list, and the mode bits answer
  // instead.
  if (!present || !ok || entries.isEmpty()) {
    entries = {Entry{UserObj, quint16((st.st_mode >> 6) & 7), 0}, Entry{GroupObj, quint16((st.st_mode >> 3) & 7), 0},
               Entry{Other, quint16(st.st_mode & 7), 0}};
  }
  return ERROR_SUCCESS;
}

int readDefault(const QString& path, QList<Entry>& entries) {
  entries.clear();
  QByteArray data;
  bool present = false;
  if (const int code = readAttribute(path, kDefaultName, data, present); code != ERROR_SUCCESS) return code;
  bool ok = false;
  if (present) entries = decode(data, ok);
  if (!ok) entries.clear();
  return ERROR_SUCCESS;
}

int writeAccess(const QString& path, QList<Entry> entries) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::stat(p.constData(), &st) != 0) return winErrorFromErrnoForPath(errno, path);
  normalise(entries);
  const bool extended = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.tag == User || e.tag == Group; });
  if (!extended) {
    // Setuid, setgid and sticky bits are kept from the current mode: 02000 with entries 7, 5 and 0
    // gives 02750.
    const mode_t mode = (st.st_mode & 07000) | (permOf(entries, UserObj) << 6) | (permOf(entries, GroupObj) << 3) |
                        permOf(entries, Other);
    // The attribute goes first because chmod on a file with an extended list sets the mask through
    // the group bits, not the owning group's entry.
    if (::removexattr(p.constData(), kAccessName) != 0 && errno != ENODATA && errno != ENOTSUP)
      return winErrorFromErrnoForPath(errno, path);
    if (::chmod(p.constData(), mode) != 0) return winErrorFromErrnoForPath(errno, path);
    return ERROR_SUCCESS;
  }
  const QByteArray data = encode(entries);
  if (::setxattr(p.constData(), kAccessName, data.constData(), data.size(), 0) != 0) {
    return errno == ENOTSUP ? ERROR_NOT_SUPPORTED : winErrorFromErrnoForPath(errno, path);
  }
  return ERROR_SUCCESS;
}

int writeDefault(const QString& path, QList<Entry> entries) {
  const QByteArray p = QFile::encodeName(path);
  // Tested before the base entries are filled in below, since after that the list could no longer
  // be empty and would never be removed.
  if (entries.isEmpty()) {
    if (::removexattr(p.constData(), kDefaultName) != 0 && errno != ENODATA && errno != ENOTSUP)
      return winErrorFromErrnoForPath(errno, path);
    return ERROR_SUCCESS;
  }
  // A default list needs the three base entries.
  for (quint16 tag : {quint16(UserObj), quint16(GroupObj), quint16(Other)}) {
    // An added entry grants nothing. A list holding only a named user with 6 ends as owner 0, user
    // 6, group 0, mask 6, other 0.
    if (std::none_of(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; }))
      entries.append(Entry{tag, 0, 0});
  }
  normalise(entries);
  const QByteArray data = encode(entries);
  if (::setxattr(p.constData(), kDefaultName, data.constData(), data.size(), 0) != 0) {
    return errno == ENOTSUP ? ERROR_NOT_SUPPORTED : winErrorFromErrnoForPath(errno, path);
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::posixacl
