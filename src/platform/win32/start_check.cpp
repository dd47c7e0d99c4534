// The causes of a start that fails on Windows (platform/process.h CheckChild among them), shared
// by tolvane's start and by tolvane-query's check.
#include "platform/win32/start_check.h"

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

}  // namespace

namespace win32 {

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

}  // namespace win32

// The checks of the start without starting: the directory there, the program found as
// CreateProcess searches (with ".exe" added to a name without one), and no directory.
bool CheckChild(const char* commandLine, const char* appDir, StartFailure* failure) {
  char program[kStartDetailCapacity];
  CopyProgramToken(commandLine, program, kStartDetailCapacity);
  if (program[0] == '\0') {
    win32::ExplainStartError(ERROR_FILE_NOT_FOUND, commandLine, failure);
    return false;
  }
  if (appDir != nullptr) {
    DWORD attributes = GetFileAttributesA(appDir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      win32::ExplainStartError(ERROR_DIRECTORY, commandLine, failure);
      return false;
    }
  }
  char found[MAX_PATH];
  DWORD length = SearchPathA(nullptr, program, ".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    win32::ExplainStartError(ERROR_FILE_NOT_FOUND, commandLine, failure);
    return false;
  }
  DWORD attributes = GetFileAttributesA(found);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    win32::ExplainStartError(ERROR_ACCESS_DENIED, commandLine, failure);
    CopyText(failure->Program, kStartDetailCapacity, found);
    return false;
  }
  *failure = StartFailure{};
  return true;
}

}  // namespace tolvane::platform
