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

// Why the platform could not start the child.
enum class StartError : uint8_t {
  kNone,
  kNoProgram,      // the command line names no program
  kNotFound,       // no such program (Program, LookedIn say where it was looked for)
  kNotExecutable,  // the program exists but cannot run (SystemMessage says why)
  kNoDirectory,    // the working directory does not exist or cannot be entered
  kOther,          // anything else (SystemMessage)
};

constexpr uint32_t kStartDetailCapacity = 520;

struct StartFailure {
  StartError Error;
  int32_t SystemCode;                        // errno on POSIX, GetLastError() on Windows
  char Program[kStartDetailCapacity];        // the program as the platform looked for it
  char LookedIn[kStartDetailCapacity];       // where: the search path, or empty for a path
  char SystemMessage[kStartDetailCapacity];  // the system's own text for SystemCode
};

// Results of WaitForChild. Any other value is a failed wait.
constexpr uint32_t kWaitEnded = 0;
constexpr uint32_t kWaitTimedOut = 258;

// The handle of standard output, which is also the screen that the child draws into.
ScreenHandle GetStandardOutput();

// Starts the child from commandLine (the platform takes the program from its first token) in the
// shared console, with the parent's environment, in appDir, or in the current directory when
// appDir is null. Returns false when the child cannot be started, and then failure says why.
bool StartChild(char* commandLine, const char* appDir, ChildProcess* child, StartFailure* failure);

// The checks that StartChild makes before it starts anything (the program found and runnable, the
// directory there), without starting: true when they pass, else failure says why.
bool CheckChild(const char* commandLine, const char* appDir, StartFailure* failure);

// Waits up to milliseconds for the child to end: kWaitEnded, kWaitTimedOut or a failure.
uint32_t WaitForChild(const ChildProcess& child, uint32_t milliseconds);

// The child's exit code, once it has ended.
bool GetChildExitCode(const ChildProcess& child, uint32_t* exitCode);

// Writes raw bytes to standard output; the result is not reported.
void WriteStandardOutput(ScreenHandle output, const char* text, uint32_t length);

// Writes raw bytes to standard error; the result is not reported.
void WriteStandardError(const char* text, uint32_t length);

// Raises the calling thread above normal priority, where the platform allows it.
void RaiseThreadPriority();

}  // namespace tolvane::platform
