#pragma once
// A full disk, without root: the body runs in a forked child whose file-size
// limit stops every write at `limitBytes` with EFBIG (SIGXFSZ ignored), the
// way a full disk stops a write with ENOSPC. Returns the body's result, or -1
// when the child did not end normally.

#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace testsupport {

int runWithFileSizeLimit(qint64 limitBytes, const std::function<int()>& body);

// Names in `folder` that look like temporary files left by an atomic write.
QStringList leftoverTemporaryFiles(const QString& folder);

}  // namespace testsupport
