#include "platform/SecretText.h"

#include <QLineEdit>

#include <sys/prctl.h>

#include <algorithm>

namespace platform {

void WipeSecretText(QString& secret) {
  QString::DataPointer& d = secret.data_ptr();
  // Literals and the shared empty string own no buffer (and are read-only).
  if (d.d_ptr() && d.data()) {
    char16_t* begin = d.data() - d.freeSpaceAtBegin();
    char16_t* end = d.data() + d.size + d.freeSpaceAtEnd();
    std::fill(begin, end, u'\0');
  }
  secret = QString();
}

void WipeLineEdit(QLineEdit& edit) {
  // text() shares the edit's own buffer: wiping it wipes the edit's text.
  QString text = edit.text();
  WipeSecretText(text);
  edit.setText(QString());  // also drops the undo history
}

void ForbidProcessDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void AllowProcessDumps() { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); }

}  // namespace platform
