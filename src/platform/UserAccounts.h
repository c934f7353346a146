#pragma once
// The accounts of this computer through the name service (getpwnam_r and
// friends): user and group names and their numeric ids.

#include <QString>

#include <optional>
#include <sys/types.h>

namespace platform::accounts {

std::optional<uid_t> userId(const QString& name);
std::optional<gid_t> groupId(const QString& name);
// Empty when the id has no entry.
QString userName(uid_t uid);
QString groupName(gid_t gid);
// The name of the computer, empty when it cannot be read.
QString computerName();

}  // namespace platform::accounts
