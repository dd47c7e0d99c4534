// The system and process operations of tolvane-query. The settings are loaded from a command line
// that the query makes from its own options; the current directory and the caption's code page
// are the platform's own. The core never starts a child here: the start refuses, and only the
// checks that a start makes are run (-probe starts its child itself).
#include <string>

#include "common/text.h"
#include "platform/process.h"
#include "platform/system.h"
#include "query/query_platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "platform/posix/codepage.h"
#include "platform/posix/command_split.h"
#include "platform/posix/home_path.h"
#include "platform/posix/program_lookup.h"
#endif

namespace tolvane {

namespace {

// Room for the program's name, "-ini:" and the longest main file name that Settings holds.
constexpr uint32_t kLoadLineCapacity = 800;
char loadCommandLine[kLoadLineCapacity] = "tolvane-query";

}  // namespace

namespace query {

void SetLoadCommandLine(const char* iniFile, const char* runValue) {
  CopyText(loadCommandLine, "tolvane-query");
  if (iniFile != nullptr) {
    AppendText(loadCommandLine, " -ini:");
    AppendText(loadCommandLine, iniFile);
  }
  if (runValue != nullptr) {
    AppendText(loadCommandLine, " -run:");
    AppendText(loadCommandLine, runValue);
  }
}

}  // namespace query

namespace platform {

void InitProgram(int, char**) {}

void ExpandHomeDirectory(char* path, uint32_t capacity) {
#ifdef _WIN32
  (void)path;
  (void)capacity;
#else
  posix::ExpandHome(path, capacity);
#endif
}

const char* ProgramCommandLine() { return loadCommandLine; }

uint32_t CurrentDirectory(char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  buffer[0] = '\0';
#ifdef _WIN32
  DWORD length = GetCurrentDirectoryA(capacity, buffer);
  if (length == 0 || length >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  return length;
#else
  if (getcwd(buffer, capacity) == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  return TextLength(buffer);
#endif
}

void OemToTitle(char* text, uint32_t capacity) {
  if (capacity == 0) {
    return;
  }
  uint32_t length = TextLength(text, capacity - 1);
#ifdef _WIN32
  OemToCharBuffA(text, text, length);
  text[length] = '\0';
#else
  constexpr uint32_t kConvertedCapacity = 1024;
  char converted[kConvertedCapacity];
  uint32_t room = capacity < kConvertedCapacity ? capacity : kConvertedCapacity;
  codepage::CodePageToUtf8(codepage::Active(), text, length, converted, room);
  CopyText(text, capacity, converted);
#endif
}

ScreenHandle GetStandardOutput() { return nullptr; }

bool StartChild(char*, const char*, ChildProcess* child, StartFailure* failure) {
  *child = ChildProcess{};
  *failure = StartFailure{};
  failure->Error = StartError::kOther;
  CopyText(failure->SystemMessage, kStartDetailCapacity, "tolvane-query starts no child");
  return false;
}

#ifdef _WIN32

namespace {

// The program token of a command line, as CreateProcess takes it: a leading quote runs to the
// next quote, else the token ends at the first blank or tab.
std::string ProgramToken(const char* commandLine) {
  const char* c = commandLine;
  while (*c == ' ' || *c == '\t') {
    ++c;
  }
  std::string token;
  if (*c == '"') {
    for (++c; *c != '\0' && *c != '"'; ++c) {
      token += *c;
    }
    return token;
  }
  for (; *c != '\0' && *c != ' ' && *c != '\t'; ++c) {
    token += *c;
  }
  return token;
}

// The system's text for an error code as the start writes it: no line end, blank or dot at its end.
void SystemMessage(DWORD code, StartFailure* failure) {
  failure->SystemCode = static_cast<int32_t>(code);
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, failure->SystemMessage, kStartDetailCapacity, nullptr);
  while (length > 0 &&
         (failure->SystemMessage[length - 1] == '\n' ||
          failure->SystemMessage[length - 1] == '\r' || failure->SystemMessage[length - 1] == ' ' ||
          failure->SystemMessage[length - 1] == '.')) {
    failure->SystemMessage[--length] = '\0';
  }
  if (length == 0) {
    CopyText(failure->SystemMessage, kStartDetailCapacity, "error ");
    AppendNumber(failure->SystemMessage, kStartDetailCapacity, code);
  }
}

}  // namespace

bool CheckChild(const char* commandLine, const char* appDir, StartFailure* failure) {
  *failure = StartFailure{};
  std::string program = ProgramToken(commandLine);
  if (program.empty()) {
    failure->Error = StartError::kNoProgram;
    return false;
  }
  if (appDir != nullptr) {
    DWORD attributes = GetFileAttributesA(appDir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // What CreateProcess reports for a directory that is not there.
      failure->Error = StartError::kNoDirectory;
      CopyText(failure->Program, kStartDetailCapacity, program.c_str());
      SystemMessage(ERROR_DIRECTORY, failure);
      return false;
    }
  }
  CopyText(failure->Program, kStartDetailCapacity, program.c_str());
  char found[MAX_PATH];
  DWORD length = SearchPathA(nullptr, program.c_str(), ".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    failure->Error = StartError::kNotFound;
    SystemMessage(ERROR_FILE_NOT_FOUND, failure);
    if (program.find_first_of("\\/:") == std::string::npos) {
      // The places that the start names, as CreateProcess searches them.
      CopyText(failure->LookedIn, kStartDetailCapacity,
               "the directory of tolvane.exe, the current directory, the system directories and "
               "PATH=");
      char path[kStartDetailCapacity];
      DWORD pathLength = GetEnvironmentVariableA("PATH", path, sizeof path);
      AppendText(failure->LookedIn, kStartDetailCapacity,
                 pathLength > 0 && pathLength < sizeof path ? path : "");
    }
    return false;
  }
  DWORD attributes = GetFileAttributesA(found);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure->Error = StartError::kNotExecutable;
    CopyText(failure->Program, kStartDetailCapacity, found);
    SystemMessage(ERROR_ACCESS_DENIED, failure);
    return false;
  }
  *failure = StartFailure{};
  return true;
}

#else

bool CheckChild(const char* commandLine, const char* appDir, StartFailure* failure) {
  return posix::CheckProgram(posix::SplitCommandLine(commandLine),
                             appDir == nullptr ? std::string() : std::string(appDir), failure);
}

#endif

uint32_t WaitForChild(const ChildProcess&, uint32_t) { return kWaitEnded; }

bool GetChildExitCode(const ChildProcess&, uint32_t*) { return false; }

void WriteStandardOutput(ScreenHandle, const char*, uint32_t) {}

void WriteStandardError(const char*, uint32_t) {}

void RaiseThreadPriority() {}

}  // namespace platform

}  // namespace tolvane
