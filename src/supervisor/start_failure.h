// The reason for a child that did not start, as one line for standard error.
#pragma once

#include <cstdint>

#include "platform/process.h"

namespace tolvane {

// Room for the longest reason line, terminator included.
constexpr uint32_t kStartReasonCapacity = 2200;

// Writes the reason into out: a line feed, "tolvane: " and the cause, then a line feed. The cause
// comes from the settings when they refused the child (a value that had to be cut), else from
// what the platform reported. Returns the length written.
uint32_t DescribeStartFailure(const platform::StartFailure& failure, char* out, uint32_t capacity);

}  // namespace tolvane
