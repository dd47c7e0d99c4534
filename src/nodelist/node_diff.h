// The weekly nodediff: an edit script that makes this week's list of last week's. Its first line
// is last week's first line; then "Ann" adds the nn lines that follow, "Cnn" copies nn lines of
// the old list, "Dnn" skips nn of them. The new list's first line, among the added lines, carries
// the check value that the result must have.
#pragma once

#include <string>
#include <vector>

namespace tolvane::nodelist {

// Applies the diff to the old list's lines. On success the new list as published (CR LF lines,
// ended by Ctrl-Z) is in *result. Any fault (first lines that differ, a bad command, a count
// past the end of the list or of the diff, lines of the list left over, a new first line without
// a check value, a check value that the result does not have) gives false and says what failed.
bool ApplyDiff(const std::vector<std::string>& oldLines, const std::vector<std::string>& diffLines,
               std::string* result, std::string* error);

// The lines of a published list made of its lines: each ended by CR LF, then Ctrl-Z.
std::string JoinList(const std::vector<std::string>& lines);

}  // namespace tolvane::nodelist
