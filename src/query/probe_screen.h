// The screen model that -probe feeds with the child's output on POSIX: the one tolvane uses,
// reached only through its feed and its cells, so that this file alone follows it when it changes.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::query {

void OpenProbeScreen(int rows, int columns);

void FeedProbeScreen(const char* data, size_t length);

// One row as console cells: a code page byte per cell, '?' for either half of a wide character
// and for a character the code page lacks.
std::string ProbeScreenRow(int row);

void CloseProbeScreen();

}  // namespace tolvane::query
