#include "query/ini_scan.h"

#include <cstddef>

namespace tolvane::query {

namespace {

// The reader's white space: TAB, LF, VT, FF, CR, Ctrl-Z and the blank.
bool IsBlank(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x1A || byte == 0x20;
}

std::string Trimmed(const std::string& text, size_t start, size_t stop) {
  while (start < stop && IsBlank(text[start])) {
    ++start;
  }
  while (stop > start && IsBlank(text[stop - 1])) {
    --stop;
  }
  return text.substr(start, stop - start);
}

std::string CutAtNul(const std::string& text) {
  size_t nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A line that starts with '[' and holds a ']' after it is a header; its name runs to the last
// ']' and is trimmed.
bool HeaderName(const std::string& line, std::string* name) {
  if (line.empty() || line[0] != '[') {
    return false;
  }
  size_t close = line.rfind(']');
  if (close == 0 || close == std::string::npos) {
    return false;
  }
  *name = CutAtNul(Trimmed(line, 1, close));
  return true;
}

IniKey SplitKey(const std::string& line, int number) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) {
    return IniKey{CutAtNul(line), std::string(), false, number};
  }
  return IniKey{CutAtNul(Trimmed(line, 0, equals)),
                CutAtNul(Trimmed(line, equals + 1, line.size())), true, number};
}

}  // namespace

bool SameIniName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

void ScanIniText(const std::string& text, IniScan* scan) {
  // A line ends at CR or LF; the reader takes a run of them as one break, an editor counts CR LF
  // as one line end and every other CR or LF as one.
  int number = 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = Trimmed(text, at, end);
    if (!line.empty()) {
      std::string name;
      if (HeaderName(line, &name)) {
        scan->Sections.push_back(IniSection{name, number, {}});
      } else if (scan->Sections.empty()) {
        scan->TopKeys.push_back(SplitKey(line, number));
      } else {
        scan->Sections.back().Keys.push_back(SplitKey(line, number));
      }
    }
    at = end;
    if (at < text.size()) {
      at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
      ++number;
    }
  }
}

IniScan ScanIniFile(const char* file) {
  IniScan scan;
  std::string text;
  scan.State = LoadIniSource(file, &text, &scan.Encoding);
  if (scan.State == SourceState::kRead) {
    ScanIniText(text, &scan);
  }
  return scan;
}

}  // namespace tolvane::query
