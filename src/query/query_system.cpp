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

#include "platform/portable/codepage.h"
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

#ifndef _WIN32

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
