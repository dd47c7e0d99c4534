/*
 * Picks option values and path pieces out of a command line without copying: the resulting spans
 * point into the caller's text, carry their own length and are not terminated at their end.
 * FindOption isolates a value, ProgramToken takes the program from it, and DirectoryPart shortens
 * that to a directory.
 */
#include "config/command_options.h"

#include <cstring>

#include "common/text.h"

namespace tolvane {

namespace {

// Shortens span to end before the first occurrence of marker within it.
void CutAt(TextSpan* span, const char* marker) {
  const char* end = span->Start + span->Length;
  size_t markerLength = std::strlen(marker);
  for (const char* p = span->Start; p + markerLength <= end; ++p) {
    if (std::memcmp(p, marker, markerLength) == 0) {
      span->Length = static_cast<uint32_t>(p - span->Start);
      return;
    }
  }
}

}  // namespace

bool FindOption(const char* line, const char* marker, const char* cutFirst, const char* cutSecond,
                bool skipLeadingBlanks, TextSpan* value) {
  int32_t at = FindText(line, marker);
  if (at == kTextNotFound) {
    return false;
  }
  const char* start = line + at + std::strlen(marker);
  TextSpan span{start, TextLength(start)};
  CutAt(&span, cutFirst);
  // The second cut searches only what the first one left, so the value ends at whichever marker
  // comes earlier.
  CutAt(&span, cutSecond);
  if (skipLeadingBlanks) {
    while (span.Length > 0 && span.Start[0] == ' ') {
      ++span.Start;
      --span.Length;
    }
  }
  *value = span;
  return true;
}

TextSpan ProgramToken(TextSpan commandLine) {
  const char* p = commandLine.Start;
  const char* end = p + commandLine.Length;
  while (p < end && (*p == ' ' || *p == '\t')) {
    ++p;
  }
  if (p < end && *p == '"') {
    const char* start = p + 1;
    // Without a closing quote the token runs to the end of the span.
    const char* close = static_cast<const char*>(std::memchr(start, '"', end - start));
    return TextSpan{start, static_cast<uint32_t>((close == nullptr ? end : close) - start)};
  }
  const char* start = p;
  while (p < end && *p != ' ' && *p != '\t') {
    ++p;
  }
  return TextSpan{start, static_cast<uint32_t>(p - start)};
}

bool DirectoryPart(TextSpan path, TextSpan* directory) {
  for (uint32_t i = path.Length; i > 0; --i) {
    // Since i is one past the character tested, i - 1 is also the length before it: "C:\a\b.exe"
    // matches at i = 5 and gives "C:\a".
    char c = path.Start[i - 1];
    if (c == '\\' || c == '/') {
      *directory = TextSpan{path.Start, i - 1};
      return true;
    }
  }
  return false;
}

}  // namespace tolvane
