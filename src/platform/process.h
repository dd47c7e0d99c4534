// The child program and standard output.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace tolvane::platform {

// What the child start fills in; the handles are the platform's own.
struct ChildProcess {
  void* Process;  // waited on and asked for the exit code
  void* Thread;   // the child's first thread, where the platform has one
  uint32_t ProcessId;
  uint32_t ThreadId;
};

// Results of WaitForChild. Any other value is a failed wait.
constexpr uint32_t kWaitEnded = 0;
constexpr uint32_t kWaitTimedOut = 258;

// The handle of standard output, which is also the screen that the child draws into.
ScreenHandle GetStandardOutput();

// Starts the child from commandLine (the platform takes the program from its first token) in the
// shared console, with the parent's environment, in appDir, or in the current directory when
// appDir is null. Returns false when the child cannot be started.
bool StartChild(char* commandLine, const char* appDir, ChildProcess* child);

// Waits up to milliseconds for the child to end: kWaitEnded, kWaitTimedOut or a failure.
uint32_t WaitForChild(const ChildProcess& child, uint32_t milliseconds);

// The child's exit code, once it has ended.
bool GetChildExitCode(const ChildProcess& child, uint32_t* exitCode);

// Writes raw bytes to standard output; the result is not reported.
void WriteStandardOutput(ScreenHandle output, const char* text, uint32_t length);

// Raises the calling thread above normal priority, where the platform allows it.
void RaiseThreadPriority();

}  // namespace tolvane::platform
