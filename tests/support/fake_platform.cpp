/*
 * Implements the platform functions that the core calls on top of one global state object, so
 * tests need no real console or child process. A test calls Reset, sets fields of platform to
 * script the answers, runs the core, and then looks at the cells, the captured output and the call
 * log. Where a call is logged, that happens before its outcome is decided, so refused calls are in
 * the log as well. Profile reads are logged here but answered by the portable INI reader from real
 * files.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/portable/profile_reader.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace tolvane::fake {

Platform platform;

// Has to run before the first screen access, because the global starts with a size but no cells.
// The defaults come back first, as their size decides the cell count: 80 * 25 = 2000 blanks. A
// test that changes Width or Height later must size Cells to match, since IndexOf checks positions
// against those two fields alone.
void Reset() {
  platform = Platform{};
  platform.Cells.assign(static_cast<size_t>(platform.Width) * platform.Height, Cell{});
}

namespace {

// The index of a cell, or -1 outside the screen.
long IndexOf(CellPos at) {
  if (at.X < 0 || at.Y < 0 || at.X >= platform.Width || at.Y >= platform.Height) {
    return -1;
  }
  // Column 5 of row 2 on an 80 wide screen gives 2 * 80 + 5 = 165.
  return static_cast<long>(at.Y) * platform.Width + at.X;
}

// A logged call with every field given: the ones a call does not use stay empty.
Call Entry(const char* op, CellPos at = {0, 0}, uint32_t count = 0, std::string text = "",
           std::vector<Attribute> attrs = {}) {
  Call call;
  call.Op = op;
  call.At = at;
  call.Count = count;
  call.Text = std::move(text);
  call.Attrs = std::move(attrs);
  return call;
}

// How many cells from start on fit before the end of the screen, like the console: a run goes on
// with the next row.
uint32_t Available(long index, uint32_t count) {
  // The index must be that of a real cell; the callers turn -1 away first. From column 78 of row
  // 24 it is 1998 of 2000, so a request for 16 cells is cut to 2.
  long left = static_cast<long>(platform.Cells.size()) - index;
  return std::min<uint32_t>(count, static_cast<uint32_t>(left));
}

void Log(Call call) { platform.Calls.push_back(std::move(call)); }

}  // namespace

// Sets cells without a log entry, so a test's preparation is not mistaken for calls of the core.
// Text does not run on into the next row as console writes do: "abc" from column 78 of an 80 wide
// screen loses its c.
void PutText(int16_t column, int16_t row, const std::string& text, Attribute attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    long index = IndexOf(CellPos{static_cast<int16_t>(column + i), row});
    if (index >= 0) {
      platform.Cells[index] = Cell{text[i], attr};
    }
  }
}

// The text is as long as the screen is wide, so blanks at the end of the row count in a
// comparison.
std::string RowText(int16_t row) {
  std::string text;
  for (int16_t x = 0; x < platform.Width; ++x) {
    text += CellAt(x, row).Char;
  }
  return text;
}

// The position must lie on the screen: the index is used without a check.
Cell CellAt(int16_t column, int16_t row) { return platform.Cells[IndexOf(CellPos{column, row})]; }

std::vector<Call> CallsOf(const std::string& op) {
  std::vector<Call> calls;
  std::copy_if(platform.Calls.begin(), platform.Calls.end(), std::back_inserter(calls),
               [&](const Call& c) { return c.Op == op; });
  return calls;
}

std::vector<std::string> PlaceReads() {
  std::vector<std::string> keys;
  for (const Call& c : platform.Calls) {
    // Integer reads are logged as "ProfileInt" and therefore do not appear in this list.
    if (c.Op == "ProfileText" && c.Section == "City") {
      keys.push_back(c.Text + "@" + c.File);
    }
  }
  return keys;
}

}  // namespace tolvane::fake

namespace tolvane::platform {

using fake::platform;

// With a working console, a start outside the screen counts as success with 0 cells read, whereas
// the write functions report it as failed. Callers have to go by the count as well as the result.
bool ReadScreenCharacters(ScreenHandle, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  fake::Log(fake::Entry("ReadChars", start, count));
  *read = 0;
  long index = fake::IndexOf(start);
  if (!platform.ConsoleWorks || index < 0) {
    return platform.ConsoleWorks;
  }
  *read = fake::Available(index, count);
  for (uint32_t i = 0; i < *read; ++i) {
    buffer[i] = platform.Cells[index + i].Char;
  }
  return true;
}

bool ReadScreenAttributes(ScreenHandle, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  fake::Log(fake::Entry("ReadAttrs", start, count));
  *read = 0;
  long index = fake::IndexOf(start);
  if (!platform.ConsoleWorks || index < 0) {
    return platform.ConsoleWorks;
  }
  *read = fake::Available(index, count);
  for (uint32_t i = 0; i < *read; ++i) {
    buffer[i] = platform.Cells[index + i].Attr;
  }
  return true;
}

bool WriteScreenAttributes(ScreenHandle, const Attribute* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  // The log keeps the count and attributes asked for, even when the end of the screen cuts the
  // write short or the console is set to fail.
  fake::Log(
      fake::Entry("WriteAttrs", start, count, "", std::vector<Attribute>(buffer, buffer + count)));
  *written = 0;
  long index = fake::IndexOf(start);
  if (!platform.ConsoleWorks || index < 0) {
    return false;
  }
  *written = fake::Available(index, count);
  for (uint32_t i = 0; i < *written; ++i) {
    // Only the color changes; the character in the cell stays, just as a character write keeps the
    // color.
    platform.Cells[index + i].Attr = buffer[i];
  }
  return true;
}

bool WriteScreenCharacters(ScreenHandle, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  fake::Log(fake::Entry("WriteChars", start, count, std::string(buffer, count)));
  *written = 0;
  long index = fake::IndexOf(start);
  if (!platform.ConsoleWorks || index < 0) {
    return false;
  }
  *written = fake::Available(index, count);
  for (uint32_t i = 0; i < *written; ++i) {
    platform.Cells[index + i].Char = buffer[i];
  }
  return true;
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  fake::Log(fake::Entry("GetTitle", {0, 0}, capacity));
  if (!platform.ConsoleWorks || capacity == 0) {
    return 0;
  }
  // One byte is kept for the terminator: with capacity 5 the title "Tolvane" comes back as "Tolv"
  // and the result is 4.
  size_t n = std::min<size_t>(platform.Title.size(), capacity - 1);
  platform.Title.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

bool SetScreenTitle(const char* title) {
  fake::Log(fake::Entry("SetTitle", {0, 0}, 0, title));
  if (platform.ConsoleWorks) {
    platform.Title = title;
  }
  return platform.ConsoleWorks;
}

ScreenHandle GetStandardOutput() { return &platform; }

// Both output structures are filled even when the start is scripted to fail, so only the result
// tells the two apart. The handle and ids are mere placeholders that no function here reads.
bool StartChild(char* commandLine, const char* appDir, ChildProcess* child, StartFailure* failure) {
  *failure = platform.Failure;
  fake::Log(fake::Entry("Start", {0, 0}, 0, commandLine));
  platform.StartedCommandLine = commandLine;
  // Kept apart from the text, because a null directory and an empty one both leave
  // StartedDirectory empty.
  platform.StartedWithDirectory = appDir != nullptr;
  platform.StartedDirectory = appDir == nullptr ? "" : appDir;
  *child = ChildProcess{&platform, nullptr, 1, 1};
  return platform.StartSucceeds;
}

// Returns at once, whatever the time asked for. Two queued timeouts, for example, make the third
// wait report the end of the child.
uint32_t WaitForChild(const ChildProcess&, uint32_t milliseconds) {
  fake::Log(fake::Entry("Wait", {0, 0}, milliseconds));
  if (platform.WaitResults.empty()) {
    return kWaitEnded;
  }
  uint32_t result = platform.WaitResults.front();
  platform.WaitResults.pop_front();
  return result;
}

bool GetChildExitCode(const ChildProcess&, uint32_t* exitCode) {
  fake::Log(fake::Entry("ExitCode"));
  // With an unknown code the caller's variable is left as it was, so a test can see which value
  // the core falls back on.
  if (platform.ExitCodeKnown) {
    *exitCode = platform.ExitCode;
  }
  return platform.ExitCodeKnown;
}

void WriteStandardOutput(ScreenHandle, const char* text, uint32_t length) {
  fake::Log(fake::Entry("Write", {0, 0}, length, std::string(text, length)));
  platform.Output.append(text, length);
}

// Not logged, unlike standard output: tests find this text in ErrorOutput only.
void WriteStandardError(const char* text, uint32_t length) {
  platform.ErrorOutput.append(text, length);
}

void RaiseThreadPriority() { fake::Log(fake::Entry("Priority")); }

// Compares the name exactly with the scripted list and never looks at the disk, so a file written
// by TempDir is not found unless the test lists it.
bool ProfileFileExists(const char* file) {
  return std::find(platform.ExistingFiles.begin(), platform.ExistingFiles.end(), file) !=
         platform.ExistingFiles.end();
}

void ExpandHomeDirectory(char*, uint32_t) {}

uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  // A null key is logged as empty text, since a std::string cannot be made from a null pointer;
  // the reader below still gets the null itself.
  fake::Call call = fake::Entry("ProfileText", {0, 0}, capacity, key == nullptr ? "" : key);
  call.File = file;
  call.Section = section;
  fake::Log(call);
  return portable::ReadIniText(section, key, defaultText, buffer, capacity, file);
}

int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  fake::Call call = fake::Entry("ProfileInt", {0, 0}, 0, key);
  call.File = file;
  call.Section = section;
  fake::Log(call);
  return portable::ReadIniInt(section, key, defaultValue, file);
}

void InitProgram(int, char**) {}

// The pointer refers to the string inside platform, so it holds only until CommandLine is changed
// or Reset is called.
const char* ProgramCommandLine() {
  fake::Log(fake::Entry("CommandLine"));
  return platform.CommandLine.c_str();
}

uint32_t CurrentDirectory(char* buffer, uint32_t capacity) {
  fake::Log(fake::Entry("CurrentDir", {0, 0}, capacity));
  // The terminator must fit too: the 15 characters of "/home/user/work" need a capacity of 16.
  // Anything smaller gives 0 and an empty text, never a cut path.
  if (platform.CurrentDirectory.size() + 1 > capacity) {
    if (capacity > 0) {
      buffer[0] = '\0';
    }
    return 0;
  }
  platform.CurrentDirectory.copy(buffer, platform.CurrentDirectory.size());
  buffer[platform.CurrentDirectory.size()] = '\0';
  return static_cast<uint32_t>(platform.CurrentDirectory.size());
}

void OemToTitle(char* text, uint32_t capacity) {
  // Logged before the conversion, so the entry shows the text as the core passed it.
  fake::Log(fake::Entry("OemToTitle", {0, 0}, capacity, text));
  if (platform.UppercaseTitleConversion) {
    for (char* c = text; *c != '\0'; ++c) {
      *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
  }
}

}  // namespace tolvane::platform
