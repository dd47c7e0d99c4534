// The timed wait: one select() loop over the child's pty, standard input and the signal pipe,
// doing the I/O of a run. It hands the child's output to the passthrough (which relays it
// unchanged and draws our cells at a safe point of the stream), forwards the keys in full, and
// ends when the time is up or when the child has ended, its output has been relayed and the
// terminal has been put back.
#pragma once

#include <cstdint>

#include "platform/posix/passthrough.h"
#include "platform/posix/session.h"

namespace tolvane::posix {

// kWaitEnded (0), kWaitTimedOut (258) or kWaitFailed.
constexpr uint32_t kWaitFailed = 0xffffffffu;
uint32_t RunTimedWait(Session* session, Passthrough* passthrough, uint32_t milliseconds);

// Reads the terminal's window size into the model and the pty (at start and on SIGWINCH).
void ApplyWindowSize(Session* session, Passthrough* passthrough);

// Milliseconds on the monotonic clock.
int64_t MonotonicMilliseconds();

}  // namespace tolvane::posix
