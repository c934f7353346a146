#pragma once
// The program's own icons of the validation states, drawn in code.

#include "common/controls/ImageList.h"

namespace controls {

// Indexes into the validation image list; any other value shows no icon.
enum ValidationState : int {
  vsNone = 0,        // no verdict: the field is empty
  vsValid = 1,
  vsIncomplete = 2,
  vsNeutral = 3,
  vsError = 4,
};

// A new image list of pSize x pSize pixels holding the five icons in state order.
TImageList* CreateValidationImageList(QObject* pOwner, int pSize = 16);

}  // namespace controls
