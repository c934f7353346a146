/*
 * Builds the caption from the application title and the product version as TVersion formats it.
 */
#include "app/VersionCaption.h"

#include "common/support/VantoVersion.h"
#include "platform/ProgramInfo.h"

QString VersionCaption() {
  const TVersion productVersion(platform::programVersionInfo().productVersion);
  return QStringLiteral("%1 Version: %2").arg(platform::applicationTitle(), productVersion.ToString());
}
