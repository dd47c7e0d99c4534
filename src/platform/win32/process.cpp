// The child program and standard output on Windows: the child shares this console.
#include "platform/process.h"

#include <windows.h>

#include "platform/win32/start_check.h"

namespace tolvane::platform {

ScreenHandle GetStandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool StartChild(char* commandLine, const char* appDir, ChildProcess* child, StartFailure* failure) {
  // A zeroed start-up record with only its size set: no window, title or standard-handle
  // settings of its own, so the child draws into the console that this program runs in.
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      appDir, &startup, &started)) {
    win32::ExplainStartError(GetLastError(), commandLine, failure);
    return false;
  }
  child->Process = started.hProcess;
  child->Thread = started.hThread;
  child->ProcessId = started.dwProcessId;
  child->ThreadId = started.dwThreadId;
  return true;
}

uint32_t WaitForChild(const ChildProcess& child, uint32_t milliseconds) {
  return WaitForSingleObject(child.Process, milliseconds);
}

bool GetChildExitCode(const ChildProcess& child, uint32_t* exitCode) {
  DWORD code = 0;
  if (!GetExitCodeProcess(child.Process, &code)) {
    return false;
  }
  *exitCode = code;
  return true;
}

void WriteStandardOutput(ScreenHandle output, const char* text, uint32_t length) {
  DWORD written = 0;
  WriteFile(output, text, length, &written, nullptr);
}

void WriteStandardError(const char* text, uint32_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, nullptr);
}

void RaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

}  // namespace tolvane::platform
