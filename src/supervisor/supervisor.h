// The entry routine and its only loop.
#pragma once

#include <cstdint>

namespace tolvane {

// The farewell, written when the child has ended.
constexpr char kFarewell[] = "\nExiting Tolvane ver 1.5\n";

// How many waits in a row may fail before the child is taken for ended.
constexpr uint32_t kFailedWaitLimit = 100;

// Loads the configuration, starts the child, refreshes the display after every timed-out wait,
// and returns the child's exit status (-1 when the child cannot be started).
int32_t RunSupervisor();

}  // namespace tolvane
