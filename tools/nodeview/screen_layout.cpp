/*
 * Turns the header and ticker states into runs of text with a row, a column and a style; it draws
 * nothing itself and keeps nothing between calls. ScreenRuns gives the full drawing and takes its
 * address rows from AddressRuns, so a later update with AddressRuns alone lands on the same cells.
 * TickerRow decides from the screen height where the ticker goes, and ScreenRuns asks it too, so
 * that the session lines stay clear of it.
 */
#include "screen_layout.h"

#include <cstdio>

namespace nodeview {
namespace {

// Where the text right of the address fields starts: past the widest address and one blank.
constexpr int kCounterColumn = kAddressColumn + static_cast<int>(kAddressFieldWidth) + 1;
// Width of the ticker lines: wide enough to cover any earlier, longer line.
constexpr size_t kTickerWidth = 72;

// Formats one number; an impossible result shows as '?' rather than as a cut text.
template <typename... Values>
std::string Format(const char* format, Values... values) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  // snprintf returns the length that the whole text would need, so a value of 64 or more means
  // that it was cut.
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) {
    return "?";
  }
  return std::string(buffer, static_cast<size_t>(n));
}

// Only ever lengthens: a text wider than the field is returned whole and would run into whatever
// stands to its right.
std::string Padded(const std::string& text, size_t width) {
  if (text.size() >= width) {
    return text;
  }
  return text + std::string(width - text.size(), ' ');
}

std::string Seconds(double seconds) { return Format("%.1f s", seconds < 0.0 ? 0.0 : seconds); }

std::string Clock(double seconds) {
  // Working in whole tenths keeps the fields in step. 3725.46 becomes 37254 tenths: 1 hour, 62 %
  // 60 = 2 minutes, 3725 % 60 = 5 seconds and 4 tenths, or 01:02:05.4. The rest is cut, not
  // rounded.
  const unsigned long tenths = seconds <= 0.0 ? 0UL : static_cast<unsigned long>(seconds * 10.0);
  return Format("%02lu:%02lu:%02lu.%lu", tenths / 36000UL, tenths / 600UL % 60UL,
                tenths / 10UL % 60UL, tenths % 10UL);
}

std::string KeyName(char key) {
  // Without the cast a negative char would widen to a large unsigned number and print more than
  // two hex digits.
  const unsigned char code = static_cast<unsigned char>(key);
  if (code > 0x20 && code < 0x7F) {
    return std::string("'") + key + "'";
  }
  return Format("0x%02X", static_cast<unsigned>(code));
}

// The ticker's row on this screen, or -1 when the screen is too small: below the status row and
// above the two last rows (the key count and the line that says how to quit).
int TickerRow(ScreenSize size) {
  // With 25 rows this gives 10, with 12 rows 9. With 8 rows it gives 5, the status row, so there
  // is no ticker.
  const int row = size.Rows - 3 < kTickerRow ? size.Rows - 3 : kTickerRow;
  return row > kStatusRow ? row : -1;
}

void AddAddressRow(int row, const char* label, const std::string& address,
                   const std::string& counter, std::vector<TextRun>* runs) {
  runs->push_back({row, 2, label, Look::kNormal});
  // The label has 9 characters, so it ends right before the address column.
  runs->push_back({row, kAddressColumn - 9, "Address: ", Look::kNormal});
  runs->push_back({row, kAddressColumn, Padded(address, kAddressFieldWidth), Look::kValue});
  runs->push_back({row, kCounterColumn, Padded(counter, 14), Look::kNormal});
}

}  // namespace

std::vector<TextRun> AddressRuns(const HeaderState& header, ScreenSize size) {
  std::vector<TextRun> runs;
  // Both rows or neither: a screen of three rows shows no address at all.
  if (size.Rows <= kSecondAddressRow) {
    return runs;
  }
  // An empty list counts as one entry, which keeps the remainder below from dividing by zero.
  // Frame 4 of 8 entries shows as "Entry 5/8".
  const size_t count = header.EntryCount == 0 ? 1 : header.EntryCount;
  AddAddressRow(kFirstAddressRow, "Remote system . . . . . . . . . ", header.Shown.Row2,
                Format("Entry %lu/%lu", static_cast<unsigned long>(header.FrameNumber % count + 1),
                       static_cast<unsigned long>(count)),
                &runs);
  AddAddressRow(kSecondAddressRow, "Via uplink  . . . . . . . . . . ", header.Shown.Row3,
                Format("Frame %lu", static_cast<unsigned long>(header.FrameNumber + 1)), &runs);
  return runs;
}

std::vector<TextRun> ScreenRuns(const HeaderState& header, ScreenSize size) {
  const size_t cols = size.Cols > 0 ? static_cast<size_t>(size.Cols) : 0;
  std::vector<TextRun> runs;
  const std::string title = " NodeView  -  mail node display";
  const std::string tag = "demo child ";
  std::string bar = Padded(title, cols);
  // The title has 31 characters and the tag 11, so with a blank between them the tag appears from
  // 43 columns on.
  if (cols >= title.size() + tag.size() + 1) {
    bar.replace(cols - tag.size(), tag.size(), tag);
  }
  runs.push_back({0, 0, bar, Look::kBar});

  for (TextRun& run : AddressRuns(header, size)) {
    runs.push_back(run);
  }
  runs.push_back({4, 0, std::string(cols, '-'), Look::kNormal});

  const int tickerRow = TickerRow(size);
  // The session lines use rows 7 and 8, so they need the ticker on row 9 or lower, which takes at
  // least 12 rows.
  if (tickerRow > 8) {
    runs.push_back({7, 2, "Session", Look::kValue});
    runs.push_back({8, 2,
                    "The addresses change every " + Seconds(header.IntervalSeconds) +
                        " from a list of " + std::to_string(header.EntryCount) + ".",
                    Look::kNormal});
  }
  // On a screen of six rows the last row is the status row, which must stay free.
  if (size.Rows - 1 > kStatusRow) {
    runs.push_back({size.Rows - 1, 1, "q quits (exit code " + std::to_string(header.ExitCode) + ")",
                    Look::kValue});
  }
  return runs;
}

std::vector<TextRun> TickerRuns(const TickerState& ticker, ScreenSize size) {
  std::vector<TextRun> runs;
  const int row = TickerRow(size);
  if (row < 0) {
    return runs;
  }
  std::string line = "Online " + Clock(ticker.ElapsedSeconds) + "   Next change in " +
                     Seconds(ticker.NextChangeSeconds) + "   Tick " + std::to_string(ticker.Ticks);
  if (ticker.EndInSeconds >= 0.0) {
    line += "   Ends in " + Seconds(ticker.EndInSeconds);
  }
  runs.push_back({row, 2, Padded(line, kTickerWidth), Look::kNormal});
  std::string keys = "Keys pressed " + std::to_string(ticker.KeyCount);
  if (ticker.KeyCount > 0) {
    keys += ", last " + KeyName(ticker.LastKey);
  }
  // TickerRow leaves two rows below its own, so this line stays above the one that says how to
  // quit.
  runs.push_back({row + 1, 2, Padded(keys, kTickerWidth), Look::kNormal});
  return runs;
}

}  // namespace nodeview
