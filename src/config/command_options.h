// The three command-line options "-ini:", "-run:" and "-cml:", found anywhere in the whole line.
#pragma once

#include <cstdint>

namespace tolvane {

// A stretch of a text: where it starts and how many bytes it has.
struct TextSpan {
  const char* Start;
  uint32_t Length;
};

// The value of one option: the rest of the line behind the first occurrence of marker, cut at the
// first occurrence within it of cutFirst, then of cutSecond; leading blanks skipped when asked.
// Returns false when the marker does not occur.
bool FindOption(const char* line, const char* marker, const char* cutFirst, const char* cutSecond,
                bool skipLeadingBlanks, TextSpan* value);

// The program token of a child command line: quoted up to the closing quote (quotes not included),
// else up to the first blank or tab. Leading blanks and tabs are skipped.
TextSpan ProgramToken(TextSpan commandLine);

// The directory part of a program path: the text before its last '\' or '/'. Returns false when
// the path has no separator.
bool DirectoryPart(TextSpan path, TextSpan* directory);

}  // namespace tolvane
