// Node capture: the address that the child shows on a header row, and its place in the place
// table (section "City"), with wildcard fallback and a per-row memory of the last address found.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane {

// The header rows that show node addresses, both read at column DispHdrNodeX.
constexpr int16_t kFirstNodeRow = 2;
constexpr int16_t kSecondNodeRow = 3;

constexpr uint32_t kPlaceCapacity = 200;

// The last address found on one row, with its place and color.
struct LineMemory {
  char LastAddress[kPlaceCapacity];
  char LastPlace[kPlaceCapacity];  // without color tag
  Attribute LastColor;
};

// One memory for each node row: [0] for row 2, [1] for row 3.
extern LineMemory lineMemory[2];

// Empties both memories, as at the start of the run.
void ResetLineMemory();

// True when row gives a place: place (capacity kPlaceCapacity) then holds the place text without
// its tag and color its color. False: the row yields no place and both outputs are unspecified.
bool CaptureNode(int16_t row, char* place, Attribute* color);

// True for a token with a ':' before its first '/'.
bool IsNodeAddress(const char* token);

}  // namespace tolvane
