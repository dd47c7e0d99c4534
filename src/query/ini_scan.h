// A scan of one settings file for the checks of -check: its sections and key lines with their
// line numbers, split by the reader's own rules of what a line, a header and a key are.
#pragma once

#include <string>
#include <vector>

namespace tolvane::query {

// How the file's bytes are to be read.
enum class TextEncoding {
  kBytes,  // one byte, one console character
  kUtf8,   // a UTF-8 BOM, or valid UTF-8 with characters above ASCII
  kUtf16,  // a UTF-16 BOM; the scan holds the text re-encoded as UTF-8
};

// What became of the attempt to read the file.
enum class SourceState { kRead, kMissing, kUnreadable };

struct IniKey {
  std::string Name;   // trimmed, cut at a NUL, as the file spells it
  std::string Value;  // trimmed, cut at a NUL, quotes kept
  bool HasValue;      // false for a line without '='
  int Line;           // counted from 1, as an editor counts
};

struct IniSection {
  std::string Name;  // trimmed, cut at a NUL
  int Line;
  std::vector<IniKey> Keys;
};

struct IniScan {
  SourceState State = SourceState::kMissing;
  TextEncoding Encoding = TextEncoding::kBytes;
  std::vector<IniKey> TopKeys;  // lines before the first header: in no section
  std::vector<IniSection> Sections;
};

// The file's bytes as the reader of this platform finds the file, BOM skipped, UTF-16 re-encoded
// as UTF-8.
SourceState LoadIniSource(const char* file, std::string* text, TextEncoding* encoding);

// Splits text into sections and keys by the reader's line rules.
void ScanIniText(const std::string& text, IniScan* scan);

// LoadIniSource and ScanIniText.
IniScan ScanIniFile(const char* file);

// Names compare as the reader compares them: exactly but for the case of ASCII letters.
bool SameIniName(const std::string& a, const std::string& b);

}  // namespace tolvane::query
