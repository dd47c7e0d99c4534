/*
 * Rebuilds a list by running the commands of a diff over the old lines. One cursor walks the old
 * list and one the diff, and the new lines gather in memory. Only when the old list is used up
 * exactly and the new lines match the check value in their own first line does JoinList fill
 * *result; on a failure *result stays as it was.
 */
#include "nodelist/node_diff.h"

#include "nodelist/node_list.h"

namespace tolvane::nodelist {
namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// A command line: one letter and a decimal count above 0.
bool ParseCommand(const std::string& line, char* command, size_t* count) {
  // At most seven digits follow the letter, so the count cannot overflow.
  if (line.size() < 2 || line.size() > 8) {
    return false;
  }
  char letter = line[0];
  if (letter != 'A' && letter != 'C' && letter != 'D') {
    return false;
  }
  size_t total = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') {
      return false;
    }
    total = total * 10 + static_cast<size_t>(line[i] - '0');
  }
  if (total == 0) {
    return false;
  }
  *command = letter;
  *count = total;
  return true;
}

std::string FiveDigits(uint16_t value) {
  std::string text = std::to_string(value);
  // A uint16_t has at most five digits, so the subtraction cannot wrap; 7 becomes 00007.
  return std::string(5 - text.size(), '0') + text;
}

}  // namespace

std::string JoinList(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  out += '\x1a';
  return out;
}

bool ApplyDiff(const std::vector<std::string>& oldLines, const std::vector<std::string>& diffLines,
               std::string* result, std::string* error) {
  if (diffLines.empty()) {
    return Fail(error, "the diff is empty");
  }
  if (oldLines.empty() || diffLines[0] != oldLines[0]) {
    return Fail(error, "the diff's first line is not the list's first line: the diff is for " +
                           std::string("another list (diff: \"") + diffLines[0] + "\", list: \"" +
                           (oldLines.empty() ? std::string() : oldLines[0]) + "\")");
  }
  std::vector<std::string> lines;
  size_t from = 0;  // the next line of the old list
  size_t at = 1;    // the next line of the diff
  while (at < diffLines.size()) {
    const std::string& commandLine = diffLines[at];
    char command = 0;
    size_t count = 0;
    if (!ParseCommand(commandLine, &command, &count)) {
      if (commandLine.empty() && at + 1 == diffLines.size()) {
        break;  // an empty last line
      }
      return Fail(error, "diff line " + std::to_string(at + 1) + ": \"" + commandLine +
                             "\" is no command (Ann, Cnn or Dnn)");
    }
    // From here on, at is the command's line number counted from 1, which is how the messages
    // below use it.
    ++at;
    if (command == 'A') {
      // Comparing with what is left, not at + count with the size, rules out an overflow.
      if (count > diffLines.size() - at) {
        return Fail(error, "diff line " + std::to_string(at) + ": " + commandLine +
                               " adds more lines than the diff holds: the diff is cut short");
      }
      lines.insert(lines.end(), diffLines.begin() + static_cast<long>(at),
                   diffLines.begin() + static_cast<long>(at + count));
      at += count;
      continue;
    }
    // from never passes the end of the old list, so this difference cannot wrap.
    if (count > oldLines.size() - from) {
      return Fail(error, "diff line " + std::to_string(at) + ": " + commandLine +
                             " runs past the end of the list");
    }
    if (command == 'C') {
      lines.insert(lines.end(), oldLines.begin() + static_cast<long>(from),
                   oldLines.begin() + static_cast<long>(from + count));
    }
    // C and D both use up old lines, A uses none. With an old list of five lines, D1, A1 and C4
    // take from to 1, leave it there, then take it to 5.
    from += count;
  }
  if (from != oldLines.size()) {
    return Fail(error, "the diff ends with " + std::to_string(oldLines.size() - from) +
                           " lines of the list not accounted for: the diff is cut short");
  }
  if (lines.empty()) {
    return Fail(error, "the diff makes an empty list");
  }
  ListHeader header = ParseHeader(lines[0]);
  if (!header.hasCrc) {
    return Fail(error, "the new first line carries no check value: \"" + lines[0] + "\"");
  }
  // Counts CR LF after each line but the first, the same line ends that JoinList writes.
  uint16_t crc = BodyCrc(lines);
  if (crc != header.crc) {
    return Fail(error, "the result fails its check value: its CRC is " + FiveDigits(crc) +
                           ", the first line says " + FiveDigits(header.crc));
  }
  *result = JoinList(lines);
  return true;
}

}  // namespace tolvane::nodelist
