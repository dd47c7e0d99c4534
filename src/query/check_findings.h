// The findings of -check: one line each, "FILE:LINE: warning: ...", written in the order of the
// files and their lines, then a summary line.
#pragma once

#include <string>

namespace tolvane::query {

// Where a finding is: rank orders the files (the main file first), line 0 means the file as a
// whole; an empty file name writes "tolvane-query:" in its place.
struct FindingPlace {
  int Rank;
  std::string File;
  int Line;
};

void ClearFindings();

// Records one finding; text is in the terminal's characters, without a line feed.
void AddFinding(const FindingPlace& place, const std::string& text);

// Writes every finding and the summary; returns how many there were.
int WriteFindings();

}  // namespace tolvane::query
