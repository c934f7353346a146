#pragma once
// A control is entered or left when the focus moves between controls. Switching
// to another window and back, or a popup opening over the control, moves the
// focus only for the window system: such focus events enter and leave nothing.

#include <Qt>

namespace controls {

inline bool IsEnterOrExit(Qt::FocusReason pReason) {
  return pReason != Qt::ActiveWindowFocusReason && pReason != Qt::PopupFocusReason;
}

}  // namespace controls
