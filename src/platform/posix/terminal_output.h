// Bytes to standard output, in order: what a non-blocking terminal cannot take at once waits in
// a queue that the relay loop writes when the terminal takes more; a real error (EIO, EPIPE)
// breaks the output for good, and what follows is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane::posix {

struct TerminalOutput {
  bool Broken = false;  // writes to standard output fail: output is dropped
  int Error = 0;        // the errno that broke it (EIO, EPIPE, ...)
  std::string Queue;    // bytes the terminal could not take yet, written before any other
};

// The bytes behind the queue, or as far as the terminal takes them now and the rest queued.
void WriteOutput(TerminalOutput* output, const char* bytes, size_t length);

// Writes the queue as far as the terminal takes it now; true when it is empty.
bool SendQueuedOutput(TerminalOutput* output);

// Waits for the terminal until the queue is written or the output is broken.
void FlushOutput(TerminalOutput* output);

// The same for at most milliseconds; true when the queue is empty.
bool FlushOutputFor(TerminalOutput* output, int64_t milliseconds);

}  // namespace tolvane::posix
