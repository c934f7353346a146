#pragma once
// POSIX access-control lists of files and folders: the mode bits, extended by
// the "system.posix_acl_access" attribute where the file system keeps one,
// and the inherited ("default") list of a folder in "system.posix_acl_default".

#include <QList>
#include <QString>

namespace platform::posixacl {

enum Tag : quint16 {
  UserObj = 0x01,   // the owner
  User = 0x02,      // a named user
  GroupObj = 0x04,  // the owning group
  Group = 0x08,     // a named group
  Mask = 0x10,      // upper bound of the group class
  Other = 0x20,     // everyone else
};

enum Perm : quint16 { Read = 4, Write = 2, Execute = 1 };

struct Entry {
  quint16 tag = 0;
  quint16 perm = 0;  // Perm bits
  quint32 id = 0;    // uid or gid for User and Group, else unused

  bool operator==(const Entry&) const = default;
};

// The access list of `path`, following a symbolic link: the entries of the
// extended attribute, or the three entries of the mode bits when there is
// none. The default list of a folder (empty when it has none). The result is
// a Windows error code.
int readAccess(const QString& path, QList<Entry>& entries);
int readDefault(const QString& path, QList<Entry>& entries);

// Writes the access list. With only owner, group and other entries the mode
// bits carry it and an extended list is removed; otherwise the attribute is
// written (50 where the file system keeps none). Entries are sorted as the
// kernel requires; a missing mask is computed from the group class.
int writeAccess(const QString& path, QList<Entry> entries);
// Writes the default list of a folder; an empty list removes it.
int writeDefault(const QString& path, QList<Entry> entries);

}  // namespace platform::posixacl
