// What nodeview shows where: the header with the two addresses, the session lines and the ticker,
// as runs of text that the terminal backend then puts on the screen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "options.h"
#include "terminal.h"

namespace nodeview {

// The column of both addresses, and their rows. A companion reads them from there.
constexpr int kAddressColumn = 44;
constexpr int kFirstAddressRow = 2;
constexpr int kSecondAddressRow = 3;
// The row that nodeview never writes: the companion draws its status line there.
constexpr int kStatusRow = 5;
// The row of the ticker on a screen that is tall enough.
constexpr int kTickerRow = 10;

struct TextRun {
  int Row;
  int Col;
  std::string Text;
  Look Style;
};

// What the header says.
struct HeaderState {
  Frame Shown;             // the two addresses
  size_t FrameNumber;      // counted from 0
  size_t EntryCount;       // entries in the address list
  double IntervalSeconds;  // between two frames
  int ExitCode;            // what 'q' ends with
};

// What the ticker says.
struct TickerState {
  double ElapsedSeconds;     // since the start
  double NextChangeSeconds;  // until the next frame
  double EndInSeconds;       // until -t ends the program; below 0: no end set
  unsigned long Ticks;       // ticker updates so far
  unsigned long KeyCount;    // keys pressed so far, 'q' not counted
  char LastKey;              // the last of them
};

// Every run of a full drawing but the ticker: title bar, both address rows, the rule below them,
// the session lines and the key line at the bottom. Nothing on kStatusRow.
std::vector<TextRun> ScreenRuns(const HeaderState& header, ScreenSize size);

// The runs of the two address rows alone, for a change of frame. Each address field is blanked to
// its full width, so a shorter address leaves nothing of a longer one behind.
std::vector<TextRun> AddressRuns(const HeaderState& header, ScreenSize size);

// The ticker lines, padded so that a shorter line covers a longer one; none on a screen too small.
std::vector<TextRun> TickerRuns(const TickerState& ticker, ScreenSize size);

}  // namespace nodeview
