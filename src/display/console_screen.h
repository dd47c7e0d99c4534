// The shared console screen that the display reads and writes.
#pragma once

#include "platform/console.h"

namespace tolvane {

// The screen handle, taken from standard output by the Supervisor before the child starts.
extern platform::ScreenHandle consoleScreen;

}  // namespace tolvane
