// The console operations of tolvane-query: a screen in memory that holds blanks and the one text
// put where the child would show its node address. Reads behave like the console's: a run goes on
// with the next row, a start outside the screen reads nothing. Writes and the title change nothing
// that anyone sees; the query draws no status line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "platform/console.h"
#include "query/query_platform.h"

#ifndef _WIN32
#include "platform/portable/codepage.h"
#endif

namespace tolvane {

namespace {

// The capture reads this many cells; the screen is made wide enough for them.
constexpr int16_t kCaptureCells = 16;
constexpr uint32_t kScreenTextCapacity = 1024;

constexpr size_t kStartCells = static_cast<size_t>(query::kScreenWidth) * query::kScreenHeight;

struct VirtualScreen {
  int16_t Width = query::kScreenWidth;
  int16_t Height = query::kScreenHeight;
  std::vector<char> Chars = std::vector<char>(kStartCells, ' ');
  std::vector<Attribute> Attrs = std::vector<Attribute>(kStartCells, 7);
};

VirtualScreen screen;

// The index of a cell, or -1 outside the screen.
long IndexOf(CellPos at) {
  if (at.X < 0 || at.Y < 0 || at.X >= screen.Width || at.Y >= screen.Height) {
    return -1;
  }
  return static_cast<long>(at.Y) * screen.Width + at.X;
}

// How many cells from index on lie before the end of the screen.
uint32_t Available(long index, uint32_t count) {
  long left = static_cast<long>(screen.Chars.size()) - index;
  return std::min<uint32_t>(count, static_cast<uint32_t>(left));
}

// The text as the console's code page holds it: on Windows the terminal's bytes are the console's;
// elsewhere the terminal speaks UTF-8 and the screen model keeps code page bytes.
uint32_t ToScreenBytes(const char* text, char* out, uint32_t capacity) {
#ifdef _WIN32
  return CopyText(out, capacity, text);
#else
  return codepage::Utf8ToCodePage(codepage::Active(), text, TextLength(text), out, capacity);
#endif
}

}  // namespace

namespace query {

void ShowOnScreen(int16_t column, int16_t row, const char* text) {
  int16_t width = kScreenWidth;
  if (column >= 0 && column + kCaptureCells > width) {
    width = static_cast<int16_t>(std::min<int>(column + kCaptureCells, INT16_MAX));
  }
  screen.Width = width;
  screen.Height = kScreenHeight;
  screen.Chars.assign(static_cast<size_t>(width) * screen.Height, ' ');
  screen.Attrs.assign(static_cast<size_t>(width) * screen.Height, 7);

  char bytes[kScreenTextCapacity];
  uint32_t length = ToScreenBytes(text, bytes, kScreenTextCapacity);
  long index = IndexOf(CellPos{column, row});
  if (index < 0) {
    return;
  }
  uint32_t fits = Available(index, length);
  std::memcpy(screen.Chars.data() + index, bytes, fits);
}

void ShowScreen(const char* const* rows, int16_t rowCount, int16_t width, int16_t height) {
  screen.Width = width;
  screen.Height = height;
  screen.Chars.assign(static_cast<size_t>(width) * height, ' ');
  screen.Attrs.assign(static_cast<size_t>(width) * height, 7);
  for (int16_t row = 0; row < rowCount && row < height; ++row) {
    uint32_t length = TextLength(rows[row], static_cast<uint32_t>(width));
    std::memcpy(screen.Chars.data() + static_cast<size_t>(row) * width, rows[row], length);
  }
}

}  // namespace query

namespace platform {

bool ReadScreenCharacters(ScreenHandle, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  *read = 0;
  long index = IndexOf(start);
  if (index < 0) {
    return false;
  }
  *read = Available(index, count);
  std::memcpy(buffer, screen.Chars.data() + index, *read);
  return true;
}

bool ReadScreenAttributes(ScreenHandle, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  *read = 0;
  long index = IndexOf(start);
  if (index < 0) {
    return false;
  }
  *read = Available(index, count);
  std::copy_n(screen.Attrs.data() + index, *read, buffer);
  return true;
}

bool WriteScreenAttributes(ScreenHandle, const Attribute*, uint32_t, CellPos, uint32_t* written) {
  *written = 0;
  return false;
}

bool WriteScreenCharacters(ScreenHandle, const char*, uint32_t, CellPos, uint32_t* written) {
  *written = 0;
  return false;
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  if (capacity > 0) {
    buffer[0] = '\0';
  }
  return 0;
}

bool SetScreenTitle(const char*) { return false; }

}  // namespace platform

}  // namespace tolvane
