// A nodelist or a point list, parsed: its first line (date, day number, check value) and one
// entry per data line with its full address. Lines that are no entry are skipped and reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/list_file.h"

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
enum class Keyword : uint8_t { kZone, kRegion, kHost, kHub, kPvt, kHold, kDown, kNode, kPoint };

const char* KeywordName(Keyword keyword);

// One data line: its address and keyword, and the line itself (viewing the text of its list),
// whose other fields FieldsOf gives.
struct Entry {
  Address address;
  Keyword keyword;
  uint32_t line;          // from 1
  std::string_view text;  // the whole line
  // Where the system name, the location and the sysop's field begin in the line (0: not known,
  // the line is split again).
  uint16_t system = 0;
  uint16_t location = 0;
  uint16_t sysop = 0;
};

// The fields of an entry's line as written, underscores kept.
struct EntryFields {
  std::string_view system;
  std::string_view location;
  std::string_view sysop;
  std::string_view phone;
  std::string_view speed;
  std::string_view flags;  // everything after the speed field
};

// Only the first `wanted` fields from the system name on are split out (6: all of them); the
// last one split holds the rest of the line, the others are empty.
EntryFields FieldsOf(const Entry& entry, size_t wanted = 6);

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
  std::shared_ptr<const ListText> text;  // what the entries view
  ListHeader header;
  std::vector<Entry> entries;
  std::vector<Problem> problems;
  bool crcMatches;  // the check value of the first line against the rest, as CR LF lines
};

// Reads the first line's date, day number and check value.
ListHeader ParseHeader(const std::string& line);

// The CRC of lines 2 onwards as the list is published: each line ended by CR LF.
uint16_t BodyCrc(const std::vector<std::string>& lines);
uint16_t BodyCrc(const std::vector<std::string_view>& lines);

// Parses a nodelist or a point list ("Boss,Z:N/n" lines, then the boss's points): the text of a
// file (its lines as SplitLines gives them), or its lines.
NodeList ParseNodeList(std::string text);
NodeList ParseNodeList(std::shared_ptr<const ListText> text);
NodeList ParseNodeList(const std::vector<std::string>& lines);

}  // namespace tolvane::nodelist
