// An in-memory platform for the core's tests: a console grid with a title, a scripted child
// process, and the portable INI reader, with a log of every platform call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/types.h"
#include "platform/process.h"

namespace tolvane::fake {

struct Cell {
  char Char = ' ';
  Attribute Attr = 7;
};

// One platform call as the core made it.
struct Call {
  std::string Op;      // "ReadChars", "ReadAttrs", "WriteAttrs", "WriteChars", "GetTitle",
                       // "SetTitle", "Start", "Wait", "ExitCode", "Write", "Priority",
                       // "ProfileText", "ProfileInt", "CommandLine", "CurrentDir", "OemToTitle"
  CellPos At{0, 0};    // console calls
  uint32_t Count = 0;  // console calls: cells asked for
  std::string Text;    // characters written, title set, message written, key read
  std::vector<Attribute> Attrs;  // attributes written
  std::string File;              // profile reads
  std::string Section;           // profile reads
};

struct Platform {
  // Console.
  int16_t Width = 80;
  int16_t Height = 25;
  std::vector<Cell> Cells;  // Width * Height, row by row
  std::string Title;
  bool ConsoleWorks = true;  // false: every console call fails and changes nothing

  // Process.
  bool StartSucceeds = true;
  std::deque<uint32_t> WaitResults;  // consumed one per wait; when empty the child has ended
  uint32_t ExitCode = 0;
  bool ExitCodeKnown = true;
  std::string StartedCommandLine;
  bool StartedWithDirectory = false;
  std::string StartedDirectory;
  std::string Output;                      // everything written to standard output
  std::string ErrorOutput;                 // everything written to standard error
  platform::StartFailure Failure{};        // what a refused start reports
  std::vector<std::string> ExistingFiles;  // the files that ProfileFileExists finds

  // System.
  std::string CommandLine = "tolvane";
  std::string CurrentDirectory = "/home/user/work";
  bool UppercaseTitleConversion = false;  // lets tests see that the caption was converted

  std::vector<Call> Calls;
};

// The one fake of the run; Reset() gives a blank 80x25 screen and an empty log.
extern Platform platform;
void Reset();

// Helpers for tests.
void PutText(int16_t column, int16_t row, const std::string& text, Attribute attr = 7);
std::string RowText(int16_t row);
Cell CellAt(int16_t column, int16_t row);
std::vector<Call> CallsOf(const std::string& op);
// The keys of every "City" read, in order, as "key@file".
std::vector<std::string> PlaceReads();

}  // namespace tolvane::fake
