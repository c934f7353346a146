#pragma once
// Folders for files that are the user's alone (saved logins, crash reports,
// the program database): each folder made on the way is 0700, whatever the
// umask. Folders that exist already are left as they are.

#include <QString>

namespace platform {

// Creates `folder` and its missing parents; 0 or the Windows code of the failure.
int makePrivateFolder(const QString& folder);

}  // namespace platform
