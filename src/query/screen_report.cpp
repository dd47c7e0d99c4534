/*
 * Turns a saved or probed screen into rows of equal width and reports how well a capture column
 * fits the addresses on the two node rows. It follows two paths: CellsAt and TokenOf work out here
 * what a capture would cut, so that a reason can be given, while PlaceAt runs the core's own
 * CaptureNode for the resulting place. ReportScreen tries every column of the screen and proposes
 * one that serves both rows. The rows must have been through SetScreenWidth first, because they
 * are indexed without further checks.
 */
#include "query/screen_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "display/node_capture.h"
#include "query/query_platform.h"
#include "query/report_output.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/portable/codepage.h"
#include "platform/portable/profile_file.h"
#endif

namespace tolvane::query {

namespace {

constexpr int kCaptureCells = 16;
constexpr int kMinimumWidth = 80;
// Padding to this height lets the node rows be indexed even when the file is short or empty.
constexpr int kMinimumHeight = 25;
// A saved screen is read up to this size; the capture needs only the first rows.
constexpr int kMostWidth = 4096;
constexpr size_t kMostRows = 200;
constexpr uint32_t kLabelWidth = 17;
constexpr int kNodeRows[] = {kFirstNodeRow, kSecondNodeRow};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A line of the file in the console's code page.
std::string ToCells(const std::string& line) {
#ifdef _WIN32
  // With MB_ERR_INVALID_CHARS the count is 0 for bytes that are not valid UTF-8, and also for an
  // empty line; both are returned unchanged below.
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(),
                                 static_cast<int>(line.size()), nullptr, 0);
  bool ascii = true;
  for (char c : line) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii || wide <= 0) {
    return line;  // the console's own bytes
  }
  std::wstring text(static_cast<size_t>(wide), L' ');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &text[0], wide);
  std::string cells(static_cast<size_t>(wide), ' ');
  // A character that the OEM code page lacks becomes "?", so that it still fills a cell and later
  // columns do not shift.
  WideCharToMultiByte(CP_OEMCP, 0, text.data(), wide, &cells[0], wide, "?", nullptr);
  return cells;
#else
  if (!portable::IsValidUtf8(line.data(), line.size())) {
    return line;  // the code page's own bytes
  }
  std::string cells(line.size() + 1, ' ');
  uint32_t length =
      codepage::Utf8ToCodePage(codepage::Active(), line.data(), static_cast<uint32_t>(line.size()),
                               &cells[0], static_cast<uint32_t>(cells.size()));
  cells.resize(length);
  return cells;
#endif
}

std::string Terminal(const std::string& cells) {
#ifdef _WIN32
  return cells;
#else
  // A UTF-8 character takes at most 4 bytes, which bounds the text for each cell.
  std::string out(cells.size() * 4 + 1, ' ');
  uint32_t length = codepage::CodePageToUtf8(codepage::Active(), cells.data(),
                                             static_cast<uint32_t>(cells.size()), &out[0],
                                             static_cast<uint32_t>(out.size()));
  out.resize(length);
  return out;
#endif
}

void Line(const char* label, const std::string& text) {
  WriteLabel(2, label, kLabelWidth - 2);
  Write(text.c_str());
  Write("\n");
}

// The 16 cells that a capture at column reads from row: they run on into the next row.
std::string CellsAt(const ScreenText& screen, int row, int column) {
  std::string cells;
  // Empty cells are the sign for a column outside the screen; ReportScreen tests for them.
  if (column < 0 || column >= screen.Width) {
    return cells;
  }
  // On a screen 80 wide, column 70 gives 10 cells of this row and the first 6 of the next. On the
  // last row the result is simply shorter.
  for (int r = row; r < static_cast<int>(screen.Rows.size()) && cells.size() < kCaptureCells; ++r) {
    int from = r == row ? column : 0;
    cells += screen.Rows[static_cast<size_t>(r)].substr(static_cast<size_t>(from));
  }
  return cells.substr(0, kCaptureCells);
}

// What the capture's rules cut out of cells; empty with why set when they give no address.
std::string TokenOf(const std::string& cells, std::string* why, std::string* cut) {
  // cut is also filled for a token that is rejected later, so that the report can quote it; it
  // stays empty when the search ends before the cutting.
  cut->clear();
  size_t first = 0;
  while (first < cells.size() && !IsDigit(cells[first])) {
    ++first;
  }
  if (first == cells.size()) {
    *why = "no digit among the cells read";
    return std::string();
  }
  // Only the first digit is tested, and only when the '(' is among the cells. AddressesOf starts
  // its cells at the digit itself, so this case does not arise there.
  if (first > 0 && cells[first - 1] == '(') {
    *why = "the first digit follows '(', as in (1:234/56)";
    return std::string();
  }
  *cut = cells.substr(first, cells.find_first_of(std::string(" \0", 2), first) - first);
  if (!IsNodeAddress(cut->c_str())) {
    *why = cut->find('/') == std::string::npos ? "not a node address: it has no '/'"
                                               : "not a node address: no ':' before its first '/'";
    return std::string();
  }
  return *cut;
}

struct AddressAt {
  int Column;
  std::string Text;
};

// The addresses that a row shows: each run of digits that begins a node address, up to the next
// blank and at most 16 cells, as a capture at its first digit would cut it out.
std::vector<AddressAt> AddressesOf(const ScreenText& screen, int row) {
  std::vector<AddressAt> found;
  const std::string& cells = screen.Rows[static_cast<size_t>(row)];
  // Columns below covered belong to the address found last. In "1:234/56" the digits after ':' and
  // '/' are therefore not tried as new starts.
  int covered = 0;
  for (int c = 0; c < screen.Width; ++c) {
    // Only the first digit of a run is a start; otherwise a run whose start gave no address would
    // be tried again from its middle.
    if (c < covered || !IsDigit(cells[static_cast<size_t>(c)]) ||
        (c > 0 && IsDigit(cells[static_cast<size_t>(c - 1)]))) {
      continue;
    }
    std::string why;
    std::string cut;
    std::string token = TokenOf(CellsAt(screen, row, c), &why, &cut);
    if (!token.empty()) {
      found.push_back(AddressAt{c, token});
      covered = c + static_cast<int>(token.size());
    }
  }
  return found;
}

// Whether a capture at column gives one of the row's addresses whole.
bool CapturesWhole(const ScreenText& screen, int row, int column,
                   const std::vector<AddressAt>& addresses) {
  std::string why;
  std::string cut;
  std::string token = TokenOf(CellsAt(screen, row, column), &why, &cut);
  if (token.empty()) {
    return false;
  }
  // The text must match a whole address and its start must lie in the 16 cells, so equal text
  // elsewhere on the row does not count. With "1:234/56" at column 44 and blanks around it,
  // columns 36 to 44 qualify: 35 loses the last digit, and 45 starts at ':' and yields "234/56".
  for (const AddressAt& address : addresses) {
    if (address.Text == token && address.Column >= column &&
        address.Column < column + kCaptureCells) {
      return true;
    }
  }
  return false;
}

// "38 to 44, 50" for a list of columns.
std::string Ranges(const std::vector<int>& columns) {
  std::string text;
  // Expects ascending columns without duplicates, which the scan in ReportScreen delivers; i moves
  // on to the first column after each run.
  for (size_t i = 0; i < columns.size();) {
    size_t j = i;
    while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) {
      ++j;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(columns[i]);
    if (j > i) {
      text += " to " + std::to_string(columns[j]);
    }
    i = j + 1;
  }
  return text;
}

// The place that a row gets with the capture at column, through the core's own capture.
std::string PlaceAt(int row, int column) {
  // CaptureNode takes its column from the global settings, so the value is swapped for the call
  // and put back before either return. The line memory is reset so that each call starts afresh.
  // The screen is not a parameter: ReportScreen hands it to ShowScreen beforehand.
  int32_t saved = settings.DispHdrNodeX;
  settings.DispHdrNodeX = column;
  ResetLineMemory();
  char place[kPlaceCapacity] = {};
  Attribute color = 0;
  bool found = CaptureNode(static_cast<int16_t>(row), place, &color);
  settings.DispHdrNodeX = saved;
  if (!found) {
    return "none";
  }
  char number[48];
  // Fits: a 16-bit number and two color names of at most 13 characters.
  static_cast<void>(std::snprintf(number, sizeof number, "%u (%s on %s)",
                                  static_cast<unsigned>(color), ColorName(color & 0xFU),
                                  ColorName((color >> 4) & 0xFU)));
  return "\"" + Terminal(place) + "\" in " + number;
}

}  // namespace

// Adds blank rows up to the minimum height but removes none. Null characters become blanks because
// ReportScreen passes the rows on as C strings, which would end at the first null.
void SetScreenWidth(ScreenText* screen, int width) {
  screen->Width = width;
  while (screen->Rows.size() < static_cast<size_t>(kMinimumHeight)) {
    screen->Rows.emplace_back();
  }
  for (std::string& row : screen->Rows) {
    row.resize(static_cast<size_t>(width), ' ');
    for (char& c : row) {
      c = c == '\0' ? ' ' : c;
    }
  }
}

bool ReadSavedScreen(const char* file, int columns, bool columnsGiven, ScreenText* screen,
                     std::string* error) {
  std::FILE* stream = std::fopen(file, "rb");
  if (stream == nullptr) {
    *error = std::string("cannot read the screen file ") + file;
    return false;
  }
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
    text.append(chunk, n);
  }
  static_cast<void>(std::fclose(stream));  // only read from
  // A byte order mark would otherwise count as text and shift the columns of the first row.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  }
  screen->Rows.clear();
  int widest = kMinimumWidth;
  size_t at = 0;
  // A newline at the end of the file adds no empty row, and lines after the first 200 are dropped.
  while (at < text.size() && screen->Rows.size() < kMostRows) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    screen->Rows.push_back(ToCells(line));
    // Measured after the conversion, so that the width counts cells and not UTF-8 bytes.
    widest = std::max(widest, static_cast<int>(screen->Rows.back().size()));
    at = end + 1;
  }
  // The cap applies only to the measured width; a width given by the caller is used as it is.
  SetScreenWidth(screen, columnsGiven ? columns : std::min(widest, kMostWidth));
  return true;
}

bool ReportScreen(const ScreenText& screen) {
  // Keeps the low 16 bits as a signed number: 65576 becomes 40, and 65535 becomes -1, which is
  // reported as outside the screen.
  int column = static_cast<int16_t>(settings.DispHdrNodeX & 0xFFFF);
  std::vector<const char*> rows;
  // The pointers lead into screen.Rows; both they and this list last until the function returns,
  // beyond the final PlaceAt.
  for (const std::string& row : screen.Rows) {
    rows.push_back(row.c_str());
  }
  ShowScreen(rows.data(), static_cast<int16_t>(rows.size()), static_cast<int16_t>(screen.Width),
             static_cast<int16_t>(rows.size()));

  bool good = true;
  std::vector<AddressAt> shown[2];
  for (int i = 0; i < 2; ++i) {
    int row = kNodeRows[i];
    shown[i] = AddressesOf(screen, row);
    Write(i == 0 ? "row 2\n" : "row 3\n");
    Line("shows", "\"" + Terminal(screen.Rows[static_cast<size_t>(row)]) + "\"");
    std::string starts;
    for (const AddressAt& address : shown[i]) {
      starts += (starts.empty() ? "" : ", ") + std::string("column ") +
                std::to_string(address.Column) + " \"" + Terminal(address.Text) + "\"";
    }
    Line("addresses", starts.empty() ? "none" : "at " + starts);
    std::string cells = CellsAt(screen, row, column);
    std::string why;
    std::string cut;
    std::string token = TokenOf(cells, &why, &cut);
    Line("capture",
         cells.empty()
             ? "nothing: column " + std::to_string(column) + " lies outside the screen"
             : "\"" + Terminal(cells) + "\" (16 cells at column " + std::to_string(column) + ")");
    if (!cells.empty()) {
      std::string verdict;
      if (!token.empty()) {
        bool whole = CapturesWhole(screen, row, column, shown[i]);
        verdict = "\"" + Terminal(token) + "\" is a node address" +
                  (whole ? "" : ", but a cut one: the row shows more of it");
        good = good && whole;
      } else {
        verdict = (cut.empty() ? "" : "\"" + Terminal(cut) + "\" ") + why;
        // Capturing nothing is a failure only when the row does show an address.
        good = good && shown[i].empty();
      }
      Line("token", verdict);
    } else {
      good = good && shown[i].empty();
    }
    Line("place",
         PlaceAt(row, column) + (i == 1 ? " (row 3 is read only when row 2 gives a place)" : ""));
  }

  std::vector<int> both;
  // Row 3 restricts the choice only when it shows an address; otherwise row 2 decides alone.
  bool rowThree = !shown[1].empty();
  for (int x = 0; x < screen.Width; ++x) {
    if (CapturesWhole(screen, kFirstNodeRow, x, shown[0]) &&
        (!rowThree || CapturesWhole(screen, kSecondNodeRow, x, shown[1]))) {
      both.push_back(x);
    }
  }
  const char* which = rowThree ? "both rows" : "row 2 (row 3 shows no address)";
  if (shown[0].empty()) {
    Write("DispHdrNodeX     none: row 2 shows no address\n");
    return false;
  }
  if (both.empty()) {
    Write("DispHdrNodeX     none captures ");
    Write(which);
    Write(" whole\n");
    return false;
  }
  bool inForce = false;
  for (int x : both) {
    inForce = inForce || x == column;
  }
  // Prefers the start of row 2's first address, else takes the rightmost shared column. If row 2
  // allows 36 to 44 with its address at 44, and row 3 allows 32 to 40, then 44 is not shared and
  // 40 is proposed.
  int best = both.back();
  for (int x : both) {
    if (x == shown[0].front().Column) {
      best = x;
    }
  }
  std::string text = std::to_string(best) + " captures " + which;
  if (both.size() > 1) {
    text += " (any of " + Ranges(both) + " does)";
  }
  text += inForce ? "; the one in force, " + std::to_string(column) + ", does too"
                  : "; the one in force, " + std::to_string(column) + ", does not";
  WriteLabel(0, "DispHdrNodeX", kLabelWidth);
  Write(text.c_str());
  Write("\n");
  if (!inForce) {
    for (int i = 0; i < 2; ++i) {
      WriteLabel(2, i == 0 ? "row 2 place" : "row 3 place", kLabelWidth - 2);
      Write(
          ("with DispHdrNodeX=" + std::to_string(best) + ": " + PlaceAt(kNodeRows[i], best) + "\n")
              .c_str());
    }
  }
  // good can still be false when the column is in force: row 3 may show no address while its
  // capture runs on into the next row and cuts one out there.
  return good && inForce;
}

}  // namespace tolvane::query
