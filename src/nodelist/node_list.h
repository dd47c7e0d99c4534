// A nodelist or a point list, parsed: its first line (date, day number, check value) and one
// entry per data line with its full address. Lines that are no entry are skipped and reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::nodelist {

struct Address {
  int32_t zone;
  int32_t net;
  int32_t node;
  int32_t point;
};

bool operator<(const Address& a, const Address& b);
bool operator==(const Address& a, const Address& b);

// What the keyword field made of the line.
enum class Keyword { kZone, kRegion, kHost, kHub, kPvt, kHold, kDown, kNode, kPoint };

const char* KeywordName(Keyword keyword);

struct Entry {
  Address address;
  Keyword keyword;
  std::string system;  // the fields as written, underscores kept
  std::string location;
  std::string sysop;
  std::string phone;
  std::string speed;
  std::string flags;  // everything after the speed field
  uint32_t line;      // from 1
};

// A line that was skipped, and why.
struct Problem {
  uint32_t line;
  std::string reason;
};

struct ListHeader {
  std::string text;  // the first line as written
  int32_t year;      // 0 when the line names none
  int32_t day;       // the day number; 0 when none
  bool hasCrc;       // whether the line ends in ": nnnnn"
  uint16_t crc;
};

struct NodeList {
  ListHeader header;
  std::vector<Entry> entries;
  std::vector<Problem> problems;
  bool crcMatches;  // the check value of the first line against the rest, as CR LF lines
};

// Reads the first line's date, day number and check value.
ListHeader ParseHeader(const std::string& line);

// The CRC of lines 2 onwards as the list is published: each line ended by CR LF.
uint16_t BodyCrc(const std::vector<std::string>& lines);

// Parses the lines of a nodelist or a point list ("Boss,Z:N/n" lines, then the boss's points).
NodeList ParseNodeList(const std::vector<std::string>& lines);

}  // namespace tolvane::nodelist
