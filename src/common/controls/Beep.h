#pragma once
// The one sound of a refused key or paste. Tests replace it to count refusals.

#include <functional>

namespace controls {

void Beep();
// Replaces the sound; an empty function restores QApplication::beep.
void SetBeepFunction(std::function<void()> beep);

}  // namespace controls
