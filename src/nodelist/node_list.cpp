/*
 * Parses a nodelist or point list into entries with full addresses and checks its CRC in the same
 * pass. ParseNodeList has ForEachLine cut the text; each line goes into the CRC and then to a
 * handler that keeps the current zone, net and node, since a line gives only its own number.
 * Entries are views into the text, which the list keeps alive, and they note where some fields
 * start so that FieldsOf can cut them later without a new search. Lines that do not parse are
 * recorded as problems and the parse goes on.
 */
#include "nodelist/node_list.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "nodelist/crc16.h"
#include "nodelist/list_file.h"

namespace tolvane::nodelist {
namespace {

// A number field: decimal digits only, at most 32767 (the largest number a list may give).
bool ParseNumber(std::string_view text, int32_t* value) {
  // Five digits make at most 99999, which fits the int32_t before the range test. Leading zeros
  // pass: 00012 gives 12.
  if (text.empty() || text.size() > 5) {
    return false;
  }
  int32_t total = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    total = total * 10 + (c - '0');
  }
  if (total > 32767) {
    return false;
  }
  *value = total;
  return true;
}

// Works on ASCII alone and so, unlike std::tolower, does not depend on the locale.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Keywords compare without regard to ASCII case.
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (size_t i = 0; i < word.size(); ++i) {
    if (FoldAscii(text[i]) != FoldAscii(word[i])) {
      return false;
    }
  }
  return true;
}

bool ParseKeyword(std::string_view text, Keyword* keyword) {
  if (text.empty()) {
    *keyword = Keyword::kNode;  // most lines
    return true;
  }
  static const struct {
    std::string_view word;
    Keyword keyword;
  } kWords[] = {{"", Keyword::kNode},     {"Zone", Keyword::kZone}, {"Region", Keyword::kRegion},
                {"Host", Keyword::kHost}, {"Hub", Keyword::kHub},   {"Pvt", Keyword::kPvt},
                {"Hold", Keyword::kHold}, {"Down", Keyword::kDown}, {"Point", Keyword::kPoint}};
  for (const auto& word : kWords) {
    if (SameWord(text, word.word)) {
      *keyword = word.keyword;
      return true;
    }
  }
  return false;
}

// The first eight fields of a data line: the eighth holds all the flags.
constexpr size_t kFields = 8;

struct Fields {
  std::string_view field[kFields];
  size_t count;
};

// A bit 7 set in each byte of the word that equals the byte b (with no false hits: the exact
// form of the zero-byte test).
uint64_t BytesEqual(uint64_t word, uint8_t b) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  uint64_t x = word ^ (0x0101010101010101ULL * b);
  // A byte that equals b is 0 in x: 0 + 0x7F sets no bit 7, and the complement leaves 0x80. Any
  // other value sets bit 7, through the sum or through x itself, and ends as 0. A sum is at most
  // 0xFE, so nothing carries into the next byte.
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The first `limit` fields (at most kFields): the last one holds the rest of the line. The
// commas are found eight bytes at a time.
Fields SplitFields(std::string_view line, size_t limit = kFields) {
  Fields fields;  // the fields past the count stay empty: string_view starts empty
  fields.count = 0;
  const char* data = line.data();
  size_t size = line.size();
  size_t start = 0;
  size_t i = 0;
  while (fields.count + 1 < limit) {
    size_t comma = size;
    for (; i + 8 <= size; i += 8) {
      uint64_t word = 0;
      // memcpy because data + i need not be aligned for a uint64_t.
      std::memcpy(&word, data + i, sizeof word);
      uint64_t hits = BytesEqual(word, ',');
      if (hits != 0) {
        // Needs a little-endian load, where the first byte of the text is the lowest. A comma in
        // the fourth byte sets bit 31, and 31 / 8 gives index 3.
        comma = i + static_cast<size_t>(__builtin_ctzll(hits) / 8);
        break;
      }
    }
    // No comma in the whole words: the last bytes, fewer than eight, are looked at one by one, so
    // nothing past the line is read.
    if (comma == size) {
      for (; i < size; ++i) {
        if (data[i] == ',') {
          comma = i;
          break;
        }
      }
    }
    if (comma == size) {
      break;
    }
    fields.field[fields.count++] = std::string_view(data + start, comma - start);
    start = comma + 1;
    // The next search starts right behind the comma, so bytes of the same word may be loaded
    // again.
    i = start;
  }
  // start is at most size, so substr cannot throw; a line that ends in a comma gets an empty last
  // field.
  fields.field[fields.count++] = line.substr(start);
  return fields;
}

// "Z:N/n", as a Boss line gives it.
bool ParseBoss(std::string_view text, Address* address) {
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  // The slash must come after the colon, or the length of the net number below would wrap.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  Address parsed{0, 0, 0, 0};
  // 1:2/3 gives zone 1, net 2, node 3. ParseNumber takes digits only, so anything behind the node
  // number makes the line fail, and *address is then left alone.
  if (!ParseNumber(text.substr(0, colon), &parsed.zone) ||
      !ParseNumber(text.substr(colon + 1, slash - colon - 1), &parsed.net) ||
      !ParseNumber(text.substr(slash + 1), &parsed.node)) {
    return false;
  }
  *address = parsed;
  return true;
}

// The number that follows the word in the text, or 0.
int32_t NumberAfter(const std::string& text, const char* word) {
  size_t at = text.find(word);
  if (at == std::string::npos) {
    return 0;
  }
  at += std::strlen(word);
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  int32_t value = 0;
  size_t digits = 0;
  // Reading stops after four digits, which keeps value small however long the digit run is.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
    value = value * 10 + (text[at++] - '0');
    ++digits;
  }
  return digits > 0 ? value : 0;
}

// The first four-digit number from 1900 on in the text before "Day number": the year of the date.
int32_t YearOf(const std::string& text) {
  size_t stop = text.find("Day number");
  if (stop == std::string::npos) {
    stop = text.size();
  }
  for (size_t i = 0; i + 4 <= stop; ++i) {
    // Only a run of exactly four digits counts, so no part of a longer number is taken for a year.
    // The character behind it may lie past stop, which is why this tests against text.size().
    bool bounded = (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) &&
                   (i + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 4])));
    if (!bounded) {
      continue;
    }
    int32_t year = 0;
    bool digits = true;
    for (size_t k = i; k < i + 4; ++k) {
      digits = digits && std::isdigit(static_cast<unsigned char>(text[k])) != 0;
      // Other characters make year meaningless here, but digits is then false and the value is not
      // used.
      year = year * 10 + (text[k] - '0');
    }
    if (digits && year >= 1900) {
      return year;
    }
  }
  return 0;
}

}  // namespace

bool operator<(const Address& a, const Address& b) {
  return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

bool operator==(const Address& a, const Address& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

const char* KeywordName(Keyword keyword) {
  switch (keyword) {
    case Keyword::kZone:
      return "Zone";
    case Keyword::kRegion:
      return "Region";
    case Keyword::kHost:
      return "Host";
    case Keyword::kHub:
      return "Hub";
    case Keyword::kPvt:
      return "Pvt";
    case Keyword::kHold:
      return "Hold";
    case Keyword::kDown:
      return "Down";
    case Keyword::kPoint:
      return "Point";
    case Keyword::kNode:
      break;
  }
  return "";
}

// wanted counts the fields asked for from the system name on; fields beyond that number may be
// empty or hold the uncut rest of the line.
EntryFields FieldsOf(const Entry& entry, size_t wanted) {
  // Four commas come before the sysop field, so a noted offset is at least 4 and 0 can stand for
  // none.
  if (wanted <= 2 && entry.sysop != 0) {
    // The system name and the location from where the parse found them.
    std::string_view text = entry.text;
    // Each - 1 leaves out the comma. In "Hub,100,Alpha,Oslo,X" the offsets are 8, 14 and 19,
    // giving lengths 5 and 4. The third field gets the whole rest of the line, not the sysop
    // alone.
    return EntryFields{text.substr(entry.system, entry.location - 1 - entry.system),
                       text.substr(entry.location, entry.sysop - 1 - entry.location),
                       text.substr(entry.sysop),
                       {},
                       {},
                       {}};
  }
  // Two leading fields, the wanted ones and one for the rest: wanted 3 splits into 6, so f[2] to
  // f[4] are cut cleanly and f[5] holds what follows.
  Fields split = SplitFields(entry.text, wanted + 2 < kFields ? wanted + 3 : kFields);
  const std::string_view* f = split.field;
  return EntryFields{f[2], f[3], f[4], f[5], f[6], f[7]};
}

ListHeader ParseHeader(const std::string& line) {
  ListHeader header{line, 0, 0, false, 0};
  header.year = YearOf(line);
  header.day = NumberAfter(line, "Day number");
  // The last colon, since the text before the check value may hold others.
  size_t colon = line.rfind(':');
  if (colon != std::string::npos) {
    size_t at = colon + 1;
    while (at < line.size() && line[at] == ' ') {
      ++at;
    }
    size_t stop = line.size();
    while (stop > at && line[stop - 1] == ' ') {
      --stop;
    }
    std::string digits = line.substr(at, stop - at);
    bool numeric = digits.size() == 5;
    for (char c : digits) {
      numeric = numeric && c >= '0' && c <= '9';
    }
    // Five digits can reach 99999; a number above 65535 is no 16-bit value, and hasCrc stays
    // false.
    if (numeric && std::atoi(digits.c_str()) <= 65535) {
      header.hasCrc = true;
      header.crc = static_cast<uint16_t>(std::atoi(digits.c_str()));
    }
  }
  return header;
}

template <typename Line>
uint16_t CrcOfBody(const std::vector<Line>& lines) {
  uint16_t crc = 0;
  // Starts at 1 because the first line carries the value and is not covered by it.
  for (size_t i = 1; i < lines.size(); ++i) {
    crc = Crc16(lines[i].data(), lines[i].size(), crc);
    crc = Crc16("\r\n", 2, crc);
  }
  return crc;
}

uint16_t BodyCrc(const std::vector<std::string>& lines) { return CrcOfBody(lines); }

uint16_t BodyCrc(const std::vector<std::string_view>& lines) { return CrcOfBody(lines); }

// Joins the lines with CR LF, so the text gives the same CRC as BodyCrc does for the lines.
NodeList ParseNodeList(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return ParseNodeList(std::move(text));
}

NodeList ParseNodeList(std::string text) {
  return ParseNodeList(std::make_shared<const ListText>(std::move(text)));
}

NodeList ParseNodeList(std::shared_ptr<const ListText> text) {
  NodeList list{};
  // The text is moved in before any view is taken; the entries point into what list.text holds.
  list.text = std::move(text);
  std::string_view all = list.text->View();
  // A guess of 64 bytes a line that only saves reallocations: 6400 bytes reserve 116 entries.
  list.entries.reserve(all.size() / 64 + 16);
  bool haveZone = false;
  bool haveNet = false;
  bool haveBoss = false;
  bool haveNode = false;
  // The node that the coming lines relate to: its zone and net complete a node line, the whole of
  // it a point line.
  Address at{0, 0, 0, 0};
  uint32_t number = 0;
  uint16_t crc = 0;
  // Lines ended by CR LF lie one after the other as the check value covers them: a run of them
  // goes into the CRC in one piece.
  const char* run = nullptr;
  const char* runEnd = nullptr;
  auto handle = [&](std::string_view line) {
    if (line.empty() || line[0] == ';') {
      return;
    }
    Fields split = SplitFields(line, 5);  // keyword, number, system, location, the rest
    const std::string_view* fields = split.field;
    // Boss is not in ParseKeyword's table and has only two fields, so it is handled before both
    // tests.
    if (SameWord(fields[0], "Boss")) {
      Address boss{};
      if (split.count != 2 || !ParseBoss(fields[1], &boss)) {
        list.problems.push_back({number, "a Boss line without a full address Z:N/n"});
        haveBoss = false;
        return;
      }
      // Until the next Zone, Region, Host or Boss line, plain lines are points of this node. A
      // Boss line makes no entry itself.
      at = boss;
      haveBoss = true;
      haveNode = true;
      return;
    }
    Keyword keyword{};
    if (!ParseKeyword(fields[0], &keyword)) {
      list.problems.push_back({number, "unknown keyword \"" + std::string(fields[0]) + "\""});
      return;
    }
    if (split.count < 5) {
      list.problems.push_back({number, "fewer than five fields"});
      return;
    }
    int32_t value = 0;
    if (!ParseNumber(fields[1], &value)) {
      list.problems.push_back({number, "no number in the second field"});
      return;
    }
    Address address = at;
    switch (keyword) {
      case Keyword::kZone:
        // A zone is also a net of its own number: Zone 2 becomes 2:2/0, and nodes may follow it
        // without a Host line.
        address = Address{value, value, 0, 0};
        haveZone = haveNet = true;
        haveBoss = false;
        break;
      case Keyword::kRegion:
      case Keyword::kHost:
        if (!haveZone) {
          list.problems.push_back({number, "a net before any Zone line"});
          return;
        }
        // Regions and hosts both stand at node 0 of their net.
        address = Address{at.zone, value, 0, 0};
        haveNet = true;
        haveBoss = false;
        break;
      case Keyword::kPoint:
        if (!haveNode) {
          list.problems.push_back({number, "a point before any node"});
          return;
        }
        address = Address{at.zone, at.net, at.node, value};
        break;
      default:
        if (haveBoss) {
          // After a Boss line for 1:2/3, a plain line with number 5 is point 5 of that node,
          // whatever its keyword, Hub or Down included.
          address = Address{at.zone, at.net, at.node, value};
          break;
        }
        if (!haveNet) {
          list.problems.push_back({number, "a node before any Zone, Region or Host line"});
          return;
        }
        address = Address{at.zone, at.net, value, 0};
        break;
    }
    // Point lines and lines under a Boss leave at alone, so further points still belong to the
    // same node.
    if (keyword != Keyword::kPoint && !haveBoss) {
      at = Address{address.zone, address.net, address.node, 0};
      haveNode = true;
    }
    Entry entry{address, keyword, number, line};
    // The offsets have 16 bits. For a longer line they are not set, and FieldsOf splits the line
    // again.
    if (line.size() <= UINT16_MAX) {
      entry.system = static_cast<uint16_t>(fields[2].data() - line.data());
      entry.location = static_cast<uint16_t>(fields[3].data() - line.data());
      entry.sysop = static_cast<uint16_t>(fields[4].data() - line.data());
    }
    list.entries.push_back(entry);
  };
  ForEachLine(all, [&](std::string_view line, bool crlf) {
    // Comments and empty lines count too, so the numbers in problems are those of the file.
    ++number;
    if (number == 1) {
      list.header = ParseHeader(std::string(line));
    } else if (crlf && line.data() == runEnd) {
      // The line starts where the run ends, so the run just grows by it: lines of 10 and 12 bytes
      // make one run of 26.
      runEnd = line.data() + line.size() + 2;
    } else {
      // The bytes gathered so far must enter the CRC before this line's, since the order of bytes
      // decides the value.
      if (run != nullptr) {
        crc = Crc16(run, static_cast<size_t>(runEnd - run), crc);
        run = nullptr;
      }
      if (crlf) {
        run = line.data();
        runEnd = line.data() + line.size() + 2;
      } else {
        crc = Crc16(line.data(), line.size(), crc);
        // A line ended by LF, CR or nothing counts as if CR LF ended it, the same as in CrcOfBody.
        crc = Crc16("\r\n", 2, crc);
        runEnd = nullptr;
      }
    }
    // The first line comes here too: one that starts with a semicolon is dropped, any other is
    // parsed as data.
    handle(line);
  });
  // The run that reaches the end of the text has no later line to close it.
  if (run != nullptr) {
    crc = Crc16(run, static_cast<size_t>(runEnd - run), crc);
  }
  list.crcMatches = list.header.hasCrc && crc == list.header.crc;
  return list;
}

}  // namespace tolvane::nodelist
