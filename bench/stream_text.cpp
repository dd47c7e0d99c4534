/*
 * Builds synthetic terminal output in which each piece depends only on its kind and index, so runs
 * repeat byte for byte. StreamPiece picks the builder for a kind, and StreamText joins pieces from
 * index 0 and cuts the result to the size asked for. No state is kept between calls, so pieces can
 * be made in any order.
 */
#include "stream_text.h"

#include <cstdio>
#include <cstring>

namespace tolvane::bench {

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr int kAddressColumn = 44;

std::string Number(long long value) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "%lld", value);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// One row of a frame (row counted from 1, as the cursor moves count): letters that change with
// the frame, an address on the rows 2 and 3 counted from 0.
std::string FrameRow(long long frame, int row) {
  std::string text;
  text.reserve(kCols);
  for (int col = 0; col < kCols; ++col) {
    // Frame 0, row 1 starts with 'b'; each later frame shifts the row by one letter, so every such
    // cell changes.
    text += static_cast<char>('a' + (frame + row + col) % 26);
  }
  // Both texts are padded to 16 characters, so they replace columns 44 to 59 and the row stays 80
  // wide.
  const char* address = row == 3 ? "2:5020/1042     " : (row == 4 ? "1:234/56        " : nullptr);
  if (address != nullptr) {
    text.replace(kAddressColumn, std::strlen(address), address);
  }
  return text;
}

// The columns that a line of ASCII and SGR sequences takes on the screen.
size_t Shown(const std::string& line) {
  size_t shown = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '\x1b') {
      // Stops on the closing 'm', which the outer loop then steps over.
      while (at < line.size() && line[at] != 'm') {
        ++at;
      }
    } else {
      ++shown;
    }
  }
  return shown;
}

// A log line of 72 columns, in five colors.
std::string LogLine(long long number) {
  static const char* const kLevels[] = {"\x1b[32mINFO \x1b[0m", "\x1b[33mWARN \x1b[0m",
                                        "\x1b[1;31mERROR\x1b[0m", "\x1b[36mDEBUG\x1b[0m"};
  std::string line = "\x1b[2m12:" + Number(10 + number % 50) + ":" + Number(10 + number % 49) +
                     "\x1b[0m " + kLevels[number % 4] + " request " + Number(number) +
                     " served in " + Number(number % 997) + " ms ";
  for (size_t shown = Shown(line); shown < 72; ++shown) {
    line += static_cast<char>('a' + line.size() % 26);
  }
  return line + "\r\n";
}

// 20 Cyrillic letters (2 bytes each) and 20 CJK characters (3 bytes, 2 cells): 60 cells.
std::string Utf8Line(long long number) {
  std::string line;
  for (int k = 0; k < 20; ++k) {
    // Both letters take two bytes, and both characters below three, so the pattern moves from line
    // to line while each line stays 103 bytes.
    line += (number + k) % 2 == 0 ? "\xd0\xb4" : "\xd0\xbc";
  }
  line += ' ';
  for (int k = 0; k < 20; ++k) {
    line += (number + k) % 3 == 0 ? "\xe6\x97\xa5" : "\xe6\x9c\xac";
  }
  return line + "\r\n";
}

std::string Frame(long long frame) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    // The background is three colors past the text color modulo 8, so the two never match: frame
    // 0, row 6 gets 36 and 41.
    text += "\x1b[" + Number(row) + ";1H\x1b[0;3" + Number((frame + row) % 8) + ";4" +
            Number((frame + row + 3) % 8) + "m" + FrameRow(frame, row);
  }
  return text;
}

}  // namespace

bool StreamKindOf(const char* name, StreamKind* kind) {
  static const struct {
    const char* Name;
    StreamKind Kind;
  } kKinds[] = {{"frames", StreamKind::kFrames},
                {"lines", StreamKind::kLines},
                {"logs", StreamKind::kLogs},
                {"utf8", StreamKind::kUtf8}};
  for (const auto& k : kKinds) {
    if (std::strcmp(name, k.Name) == 0) {
      *kind = k.Kind;
      return true;
    }
  }
  return false;
}

std::string StreamPiece(StreamKind kind, long long index) {
  switch (kind) {
    case StreamKind::kFrames:
      return Frame(index);
    case StreamKind::kLines:
      return Number(index + 1) + "\n";
    case StreamKind::kLogs:
      return LogLine(index + 1);
    case StreamKind::kUtf8:
      return Utf8Line(index + 1);
  }
  return std::string();
}

std::string StreamText(StreamKind kind, long long bytes) {
  std::string text;
  // The spare room holds the overshoot of the last piece; the largest, a frame, is 2319 bytes.
  text.reserve(static_cast<size_t>(bytes) + 4096);
  for (long long index = 0; static_cast<long long>(text.size()) < bytes; ++index) {
    text += StreamPiece(kind, index);
  }
  // The cut can fall inside an escape sequence or a multibyte character.
  text.resize(static_cast<size_t>(bytes));
  return text;
}

}  // namespace tolvane::bench
