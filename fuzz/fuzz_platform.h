// A small in-memory platform for the fuzz targets of the core: a console grid with a title, a
// scripted child, the program's command line, and the portable INI reader confined to the fuzz
// target's own scratch directory. It records what the core did, for the targets' invariants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"
#include "scratch_directory.h"

namespace tolvane::fuzz {

// One console write as the core made it.
struct ConsoleWrite {
  CellPos Start;
  uint32_t Count;
};

struct FuzzPlatform {
  // the console
  int16_t Width = 80;
  int16_t Height = 25;
  std::vector<char> Chars;  // Width * Height, row by row
  std::vector<Attribute> Attrs;
  std::string Title;
  std::vector<ConsoleWrite> Writes;  // character and attribute writes
  std::vector<CellPos> Reads;        // character and attribute reads
  uint32_t LongestTitleSet = 0;

  // the child
  bool StartSucceeds = true;
  uint32_t TimedOutWaits = 0;  // waits that time out before the child ends
  uint32_t ExitCode = 0;
  bool Started = false;
  std::string StartedCommandLine;
  std::string Output;  // everything written to standard output

  // the system
  std::string CommandLine;
  std::string CurrentDirectory;

  // the settings files
  uint32_t ProfileReads = 0;
};

extern FuzzPlatform platform;

// A blank screen of width x height, nothing recorded, no child, the command line empty.
void ResetPlatform(int16_t width, int16_t height);

// Puts text on a screen row from column on, clipped to the screen.
void PutText(int16_t column, int16_t row, const char* text, size_t length);

// The path that a settings file name stands for: a relative name within the scratch directory; a
// name that could leave it (absolute, or with "..") as a name that is not there there. The text
// lasts until the next call.
const char* ConfinedName(const char* file);

}  // namespace tolvane::fuzz
