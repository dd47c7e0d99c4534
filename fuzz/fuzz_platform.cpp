/*
 * Implements the core's platform calls on one global record, so that a target runs without a real
 * console or child process. A target resets the record, sets the title, command line or child
 * script in it, calls the core and then checks what the calls left there. Screen calls turn a cell
 * position into an index into the grid and log the request; settings calls count themselves and go
 * to the portable reader under a confined path. ResetPlatform replaces the whole record, so a
 * target's own setup must come after it.
 */
#include "fuzz_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "platform/console.h"
#include "platform/portable/codepage.h"
#include "platform/portable/profile_reader.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace tolvane::fuzz {

FuzzPlatform platform;

namespace {

// Both coordinates are checked, not just the resulting index: on a screen 80 wide, column 80 of
// row 2 would otherwise pass as column 0 of row 3. Column 44 of row 2 gives 204.
long IndexOf(CellPos at) {
  if (at.X < 0 || at.Y < 0 || at.X >= platform.Width || at.Y >= platform.Height) {
    return -1;
  }
  return static_cast<long>(at.Y) * platform.Width + at.X;
}

// Cells from index on that fit before the end of the screen, like the console's runs.
uint32_t Available(long index, uint32_t count) {
  // The index must be one that IndexOf accepted; -1 would break the subtraction. On 80x25, index
  // 1990 with count 16 leaves 10.
  auto left = static_cast<uint64_t>(platform.Chars.size() - static_cast<size_t>(index));
  return count < left ? count : static_cast<uint32_t>(left);
}

}  // namespace

void ResetPlatform(int16_t width, int16_t height) {
  // Starting from the default member values clears the logs, counters and child script too,
  // including fields added later.
  FuzzPlatform fresh;
  fresh.Width = width;
  fresh.Height = height;
  fresh.Chars.assign(static_cast<size_t>(width) * height, ' ');
  fresh.Attrs.assign(static_cast<size_t>(width) * height, 7);
  fresh.CurrentDirectory = EnterScratchDirectory();
  platform = std::move(fresh);
}

void PutText(int16_t column, int16_t row, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // A cell past the right edge gets -1 and is dropped, whereas WriteScreenCharacters runs on
    // into the next row.
    long index = IndexOf(CellPos{static_cast<int16_t>(column + static_cast<int>(i)), row});
    if (index >= 0) {
      platform.Chars[index] = text[i];
    }
  }
}

const char* ConfinedName(const char* file) {
  if (file == nullptr) {
    return nullptr;
  }
  static std::string path;
  // Any ".." counts, even inside a name such as "a..b.ini".
  bool leaves = file[0] == '/' || file[0] == '\\' || std::strstr(file, "..") != nullptr;
  path = EnterScratchDirectory() + "/" + (leaves ? "absent-for-fuzzing.ini" : file);
  return path.c_str();
}

}  // namespace tolvane::fuzz

namespace tolvane::platform {

using fuzz::platform;

bool ReadScreenCharacters(ScreenHandle, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  // Logged before the bounds check, so targets see failed reads too.
  platform.Reads.push_back(start);
  *read = 0;
  long index = fuzz::IndexOf(start);
  if (index < 0) {
    return false;
  }
  *read = fuzz::Available(index, count);
  std::memcpy(buffer, &platform.Chars[index], *read);
  return true;
}

bool ReadScreenAttributes(ScreenHandle, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  platform.Reads.push_back(start);
  *read = 0;
  long index = fuzz::IndexOf(start);
  if (index < 0) {
    return false;
  }
  *read = fuzz::Available(index, count);
  std::memcpy(buffer, &platform.Attrs[index], *read * sizeof(Attribute));
  return true;
}

bool WriteScreenAttributes(ScreenHandle, const Attribute* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  // The log keeps the count asked for, not the clipped one, so a target can check the length of
  // the core's runs.
  platform.Writes.push_back(fuzz::ConsoleWrite{start, count});
  *written = 0;
  long index = fuzz::IndexOf(start);
  if (index < 0) {
    return false;
  }
  *written = fuzz::Available(index, count);
  std::memcpy(&platform.Attrs[index], buffer, *written * sizeof(Attribute));
  return true;
}

bool WriteScreenCharacters(ScreenHandle, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  platform.Writes.push_back(fuzz::ConsoleWrite{start, count});
  *written = 0;
  long index = fuzz::IndexOf(start);
  if (index < 0) {
    return false;
  }
  *written = fuzz::Available(index, count);
  std::memcpy(&platform.Chars[index], buffer, *written);
  return true;
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  return CopyText(buffer, capacity, platform.Title.c_str());
}

bool SetScreenTitle(const char* title) {
  uint32_t length = TextLength(title);
  // Title holds just the latest text, so the maximum is kept apart for a check at the end.
  platform.LongestTitleSet = length > platform.LongestTitleSet ? length : platform.LongestTitleSet;
  platform.Title.assign(title, length);
  return true;
}

ScreenHandle GetStandardOutput() { return &platform; }

bool StartChild(char* commandLine, const char*, ChildProcess* child, StartFailure* failure) {
  *failure = StartFailure{};
  // Set even when StartSucceeds is false: it records the attempt, not the success.
  platform.Started = true;
  platform.StartedCommandLine = commandLine;
  *child = ChildProcess{&platform, nullptr, 1, 1};
  return platform.StartSucceeds;
}

uint32_t WaitForChild(const ChildProcess&, uint32_t) {
  // With TimedOutWaits at 3, three calls time out and the fourth reports the end; no real time
  // passes.
  if (platform.TimedOutWaits == 0) {
    return kWaitEnded;
  }
  --platform.TimedOutWaits;
  return kWaitTimedOut;
}

bool GetChildExitCode(const ChildProcess&, uint32_t* exitCode) {
  *exitCode = platform.ExitCode;
  return true;
}

void WriteStandardOutput(ScreenHandle, const char* text, uint32_t length) {
  platform.Output.append(text, length);
}

void WriteStandardError(const char*, uint32_t) {}

void RaiseThreadPriority() {}

bool ProfileFileExists(const char*) { return false; }

uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  // Counted before reading, so lookups that find nothing also count toward a target's limit.
  ++platform.ProfileReads;
  return portable::ReadIniText(section, key, defaultText, buffer, capacity,
                               fuzz::ConfinedName(file));
}

int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  ++platform.ProfileReads;
  return portable::ReadIniInt(section, key, defaultValue, fuzz::ConfinedName(file));
}

void InitProgram(int, char**) {}

void ExpandHomeDirectory(char*, uint32_t) {}

const char* ProgramCommandLine() { return platform.CommandLine.c_str(); }

uint32_t CurrentDirectory(char* buffer, uint32_t capacity) {
  // The terminating NUL needs room too: a path of 20 characters fails with capacity 20 and fits
  // with 21.
  if (platform.CurrentDirectory.size() + 1 > capacity) {
    if (capacity > 0) {
      buffer[0] = '\0';
    }
    return 0;
  }
  return CopyText(buffer, capacity, platform.CurrentDirectory.c_str());
}

// As on POSIX: the caption goes from code page 437 to UTF-8, where it may grow and is cut.
void OemToTitle(char* text, uint32_t capacity) {
  // Without this return, capacity - 1 would wrap around to the largest uint32_t.
  if (capacity == 0) {
    return;
  }
  uint32_t length = TextLength(text, capacity - 1);
  // A separate buffer is needed because one byte can become three (a box-drawing character, for
  // example), which would overwrite input not yet read.
  std::vector<char> converted(capacity);
  codepage::CodePageToUtf8(437, text, length, converted.data(), capacity);
  CopyText(text, capacity, converted.data());
}

}  // namespace tolvane::platform
