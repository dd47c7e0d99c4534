// A program started on a pseudo-terminal of its own, as a terminal emulator starts one: the
// benchmarks read what it writes from the master side.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace tolvane::bench {

struct PtySession {
  int master;  // -1 when the start failed
  pid_t pid;
};

// CLOCK_MONOTONIC in nanoseconds.
int64_t NowNs();

// Starts argv[0] (looked up in PATH) with stdin, stdout and stderr on the slave of a new pty of
// rows x cols in its default (cooked) mode. The child finds the time of its exec in the
// environment variable BENCH_EXEC_NS. False when the pty or the process cannot be made.
bool StartOnPty(char* const* argv, int rows, int cols, PtySession* session);

// Reads what is there (waiting up to timeoutMs) into a buffer of its own, which *data (when not
// null) then points to; returns the bytes read, or -1 once the pty is closed on the other side.
ssize_t DrainOnce(int master, int timeoutMs, const char** data = nullptr);

// The CPU time that the threads of the process now running have used so far, in nanoseconds (-1
// when it cannot be read).
int64_t ProcessCpuNs(pid_t pid);

}  // namespace tolvane::bench
