// CaptureNode on any screen rows with any place table (main and additional file).
//
// Input: part 0 is a line "DispHdrNodeX width height" and then the texts of rows 2 and 3 (put at
// column DispHdrNodeX when that lies on the screen, else at column 0); part 1 is the main settings
// file, part 2 the additional one (none when empty). Parts are separated by a line "%%".
//
// Invariants: a place found fits its buffer and carries no color tag; the row's memory then holds
// exactly that place and color, and an address that stands within the 16 cells read and has the
// form of a node address; a row without a place leaves its memory alone; the memory is only a
// cache (the same rows give the same answers with it, without it, and with the rows swapped when
// the cells read lie within their row); the
// search reads a bounded number of keys; the screen is read only on the asked row.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"
#include "config/settings.h"
#include "display/node_capture.h"
#include "fuzz_input.h"
#include "fuzz_platform.h"

namespace {

using namespace tolvane;
using fuzz::platform;

constexpr uint32_t kCaptureWidth = 16;
constexpr int64_t kMaxSide = 250;  // screens from 1x1 up to 250x250

void CheckAt(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, #condition)

struct Answer {
  bool found;
  std::string place;
  Attribute color;
  bool operator==(const Answer& other) const {
    return found == other.found && (!found || (place == other.place && color == other.color));
  }
};

// The cells that the capture reads: like the console's runs, they go on at the start of the next
// row when a row ends, up to the end of the screen.
std::string WindowOf(int16_t row, int32_t x) {
  std::string window;
  auto column = static_cast<int16_t>(x & 0xFFFF);
  if (column < 0 || column >= platform.Width || row >= platform.Height) {
    return window;
  }
  size_t index = static_cast<size_t>(row) * platform.Width + column;
  for (size_t i = 0; i < kCaptureWidth && index + i < platform.Chars.size(); ++i) {
    window.push_back(platform.Chars[index + i]);
  }
  return window;
}

Answer Capture(int16_t row) {
  LineMemory before = lineMemory[row == kFirstNodeRow ? 0 : 1];
  char place[kPlaceCapacity];
  std::memset(place, 0x5A, sizeof place);
  Attribute color = 0;
  platform.ProfileReads = 0;
  platform.Reads.clear();
  bool found = CaptureNode(row, place, &color);

  const LineMemory& memory = lineMemory[row == kFirstNodeRow ? 0 : 1];
  uint32_t keysAtMost = 2 * kCaptureWidth + 2;
  Check(platform.ProfileReads <= keysAtMost * (settings.AddIniFile[0] != '\0' ? 2 : 1));
  for (const CellPos& at : platform.Reads) {
    Check(at.Y == row && at.X == static_cast<int16_t>(settings.DispHdrNodeX & 0xFFFF));
  }
  if (!found) {
    Check(std::memcmp(&before, &memory, sizeof before) == 0);
    return Answer{false, "", 0};
  }
  uint32_t length = TextLength(place, kPlaceCapacity);
  Check(length < kPlaceCapacity - 1);  // the place table is read with room for 198 characters
  Check(FindText(place, ";C:") == kTextNotFound);
  Check(std::strcmp(memory.LastPlace, place) == 0 && memory.LastColor == color);
  uint32_t address = TextLength(memory.LastAddress, kPlaceCapacity);
  Check(address > 0 && address <= kCaptureWidth && IsNodeAddress(memory.LastAddress));
  Check(memory.LastAddress[0] >= '0' && memory.LastAddress[0] <= '9');
  Check(WindowOf(row, settings.DispHdrNodeX).find(memory.LastAddress) != std::string::npos);
  return Answer{true, place, color};
}

void PutRow(int16_t row, const std::string& text) {
  if (row >= platform.Height) {
    return;
  }
  std::memset(&platform.Chars[static_cast<size_t>(row) * platform.Width], ' ', platform.Width);
  int32_t x = settings.DispHdrNodeX;
  auto column = static_cast<int16_t>(x >= 0 && x < platform.Width ? x : 0);
  fuzz::PutText(column, row, text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  std::string_view rest;
  std::string_view numbers = fuzz::FirstLine(parts[0], &rest);
  std::string_view row3;
  std::string row2Text(fuzz::FirstLine(rest, &row3));
  std::string row3Text(fuzz::FirstLine(row3, &rest));

  ResetSettings();
  ResetLineMemory();
  settings.DispHdrNodeX = static_cast<int32_t>(fuzz::LeadingNumber(numbers, 44));
  size_t space = numbers.find(' ');
  std::string_view sizes = space == std::string_view::npos ? "" : numbers.substr(space + 1);
  int64_t width = fuzz::LeadingNumber(sizes, 80);
  space = sizes.find(' ');
  int64_t height =
      fuzz::LeadingNumber(space == std::string_view::npos ? "" : sizes.substr(space + 1), 25);
  // Every size from 1x1 up: on a screen of fewer rows the node rows are not there to be read.
  fuzz::ResetPlatform(static_cast<int16_t>(1 + (width < 0 ? -width : width) % kMaxSide),
                      static_cast<int16_t>(1 + (height < 0 ? -height : height) % kMaxSide));
  fuzz::WriteFile("city.ini", parts[1].data(), parts[1].size());
  CopyText(settings.IniFile, "./city.ini");
  if (!parts[2].empty()) {
    fuzz::WriteFile("add.ini", parts[2].data(), parts[2].size());
    CopyText(settings.AddIniFile, "./add.ini");
  }
  PutRow(kFirstNodeRow, row2Text);
  PutRow(kSecondNodeRow, row3Text);

  Answer first = Capture(kFirstNodeRow);
  Answer second = Capture(kSecondNodeRow);
  Check(Capture(kFirstNodeRow) == first);  // from the memory
  Check(Capture(kSecondNodeRow) == second);
  ResetLineMemory();
  Check(Capture(kSecondNodeRow) == second);  // searched again

  // With the rows swapped, the answers swap too, when the cells read lie within their row (else
  // the read goes on into the next row, as the console's does, and the rows are no longer apart).
  int32_t x = settings.DispHdrNodeX;
  // (Both rows must be on the screen: on a shorter one the rows read are not the rows written.)
  if (x >= 0 && x + static_cast<int32_t>(kCaptureWidth) <= platform.Width &&
      platform.Height > kSecondNodeRow) {
    PutRow(kFirstNodeRow, row3Text);
    PutRow(kSecondNodeRow, row2Text);
    Check(Capture(kFirstNodeRow) == second);
    Check(Capture(kSecondNodeRow) == first);
  }
  return 0;
}
