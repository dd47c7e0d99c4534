/*
 * Writes directly to standard output while the queue is empty and queues what the terminal
 * refuses. WriteSome does the writing for both the direct and the queued path and sets Broken on a
 * real error. From then on new bytes are dropped and the queue is emptied, which also ends the two
 * flush loops.
 */
#include "platform/posix/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tolvane::posix {

namespace {

// Writes as much as the terminal takes now; returns how much, and marks a real error.
size_t WriteSome(TerminalOutput* output, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length && !output->Broken) {
    ssize_t n = write(STDOUT_FILENO, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;  // a non-blocking terminal that is full: the rest waits
    } else {
      output->Broken = true;  // the terminal or the pipe is gone
      // A write that returns 0 sets no errno, so EIO stands in for it.
      output->Error = n < 0 ? errno : EIO;
    }
  }
  return done;
}

}  // namespace

void WriteOutput(TerminalOutput* output, const char* bytes, size_t length) {
  if (output->Broken || length == 0) {
    return;
  }
  // Bytes already waiting must go first; writing directly here would put the output out of order.
  if (!output->Queue.empty()) {
    output->Queue.append(bytes, length);
    return;
  }
  size_t done = WriteSome(output, bytes, length);
  if (done < length && !output->Broken) {
    output->Queue.append(bytes + done, length - done);
  }
}

bool SendQueuedOutput(TerminalOutput* output) {
  if (output->Broken) {
    output->Queue.clear();
    // True means that nothing is left to wait for, not that the bytes arrived.
    return true;
  }
  size_t done = WriteSome(output, output->Queue.data(), output->Queue.size());
  output->Queue.erase(0, done);
  if (output->Broken) {
    output->Queue.clear();
  }
  return output->Queue.empty();
}

void FlushOutput(TerminalOutput* output) {
  while (!SendQueuedOutput(output)) {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, -1) < 0 && errno != EINTR) {
      // The next SendQueuedOutput sees the flag, clears the queue and ends the loop.
      output->Broken = true;
      output->Error = errno;
    }
  }
}

bool FlushOutputFor(TerminalOutput* output, int64_t milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!SendQueuedOutput(output)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s it is 1000 - 800 = 200 ms.
    int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= milliseconds) {
      return false;
    }
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(milliseconds - spent)) < 0 && errno != EINTR) {
      output->Broken = true;
      output->Error = errno;
    }
  }
  return true;
}

}  // namespace tolvane::posix
