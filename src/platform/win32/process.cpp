// The child program and standard output on Windows: the child shares this console.
#include "platform/process.h"

#include <windows.h>

#include "common/text.h"

namespace tolvane::platform {

namespace {

// The program token of a command line as CreateProcessA takes it: a leading quote runs to the next
// one, else the token runs to the first blank or tab.
void CopyProgramToken(const char* commandLine, char* out, uint32_t capacity) {
  const char* p = commandLine;
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  const char* start = p;
  if (*p == '"') {
    start = ++p;
    while (*p != '\0' && *p != '"') {
      ++p;
    }
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') {
      ++p;
    }
  }
  CopyText(out, capacity, start, static_cast<uint32_t>(p - start));
}

// The system's text for an error code, without its line end.
void CopySystemMessage(DWORD code, char* out, uint32_t capacity) {
  out[0] = '\0';
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, out, capacity, nullptr);
  while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r' ||
                        out[length - 1] == ' ' || out[length - 1] == '.')) {
    out[--length] = '\0';
  }
  if (length == 0) {
    CopyText(out, capacity, "error ");
    AppendNumber(out, capacity, code);
  }
}

bool HasSeparator(const char* path) {
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') {
      return true;
    }
  }
  return false;
}

void ExplainStartError(DWORD code, const char* commandLine, StartFailure* failure) {
  *failure = StartFailure{};
  failure->SystemCode = static_cast<int32_t>(code);
  CopySystemMessage(code, failure->SystemMessage, kStartDetailCapacity);
  CopyProgramToken(commandLine, failure->Program, kStartDetailCapacity);
  if (failure->Program[0] == '\0') {
    failure->Error = StartError::kNoProgram;
    return;
  }
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      failure->Error = StartError::kNotFound;
      if (!HasSeparator(failure->Program)) {
        CopyText(failure->LookedIn, kStartDetailCapacity,
                 "the directory of tolvane.exe, the current directory, the system directories and "
                 "PATH=");
        char path[kStartDetailCapacity];
        DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
        AppendText(failure->LookedIn, kStartDetailCapacity,
                   length > 0 && length < sizeof path ? path : "");
      }
      return;
    case ERROR_DIRECTORY:
      failure->Error = StartError::kNoDirectory;
      return;
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_SHARING_VIOLATION:
      failure->Error = StartError::kNotExecutable;
      return;
    default:
      failure->Error = StartError::kOther;
      return;
  }
}

}  // namespace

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
    ExplainStartError(GetLastError(), commandLine, failure);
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
