// The nodelist side of tolvane-nodelist on small lists that the tests write: parsing (every
// keyword, regions, nets, points, skipped lines), the place table (compression, templates,
// colors, several networks, order), the check value and the nodediff as a round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nodelist/crc16.h"
#include "nodelist/list_file.h"
#include "nodelist/node_diff.h"
#include "nodelist/node_list.h"
#include "nodelist/place_table.h"

namespace tolvane::nodelist {
namespace {

// Pads with zeros, so 42 gives "00042". The largest uint16_t, 65535, has five digits itself, which
// keeps the unsigned 5 - size from wrapping.
std::string FiveDigits(uint16_t value) {
  std::string text = std::to_string(value);
  return std::string(5 - text.size(), '0') + text;
}

// A list as a network publishes it: a first line with the date, the day and the CRC of the body.
std::vector<std::string> MakeList(const std::string& date, int day,
                                  const std::vector<std::string>& body) {
  // The first slot stays empty while the body goes in: the heading quotes a CRC that can only be
  // worked out once the body is complete, so lines[0] is written last.
  std::vector<std::string> lines = {""};
  lines.insert(lines.end(), body.begin(), body.end());
  std::string dayText = std::to_string(day);
  dayText = std::string(3 - dayText.size(), '0') + dayText;
  lines[0] = ";A Test Nodelist for " + date + " -- Day number " + dayText + " : " +
             FiveDigits(BodyCrc(lines));
  return lines;
}

// Shared by the parsing, table and diff tests, so a change here moves their expected values. The
// comment at the top is the only one, which lets entry i sit at line i + 3. NewList edits lines by
// index, 7 being First_BBS and 9 Resting_BBS.
const std::vector<std::string> kBody = {
    ";S a comment",
    "Zone,2,Zone_Two,North_Land,Zed_Coordinator,-Unpublished-,300,CM",
    ",1,Zone_Node,North_Land,Someone,-Unpublished-,300",
    "Region,50,Region_Fifty,East_Coast,Ray_Coordinator,-Unpublished-,300",
    ",10,Lone_Node,Lake_Town,Lone_Sysop,-Unpublished-,300",
    "Host,5020,Big_City_Net,Big_City,Hal_Host,7-095-000,33600,CM,XA",
    "Hub,100,City_Hub,Big_City,Hub_Sysop,-Unpublished-,300",
    ",1,First_BBS,Big_City,Ann_Sysop,-Unpublished-,300",
    "Pvt,2,Quiet_BBS,Suburb_Village,Pat_Private,-Unpublished-,300",
    "Hold,3,Resting_BBS,Big_City,Hol_Sysop,-Unpublished-,300",
    "Down,4,Gone_BBS,Big_City,Dan_Down,-Unpublished-,300",
    "Zone,3,Zone_Three,South_Land,Zara,-Unpublished-,300",
    "Host,633,Southern_Net,Harbour_City,Sam,-Unpublished-,300",
    ",410,Harbour_BBS,Harbour_City,Sue,-Unpublished-,300",
};

// The CRC bit by bit, as the standard describes it.
uint16_t BitwiseCrc(const std::string& data) {
  uint32_t crc = 0;
  for (unsigned char byte : data) {
    crc ^= static_cast<uint32_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      // A bit leaving at bit 15 folds the polynomial 0x1021 back in, and the mask keeps 16 bits.
      // The single byte 0x01 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth
      // step leaves 0x1021.
      crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
  }
  return static_cast<uint16_t>(crc);
}

TEST(Crc16, IsTheCrcOfXmodem) {
  EXPECT_EQ(Crc16("123456789", 9), 0x31C3);  // the published check value of CRC-16/XMODEM
  EXPECT_EQ(Crc16("", 0), 0);
  // Fed in pieces, the same as at once.
  EXPECT_EQ(Crc16("6789", 4, Crc16("12345", 5)), 0x31C3);
  // Every length around the eight-byte steps, every byte value, against the bitwise CRC.
  std::string data;
  for (int i = 0; i < 300; ++i) {
    // 151 is odd, so i * 151 + 7 modulo 256 takes 256 different values before it repeats: 7, 158,
    // 53 and so on. The 300 rounds therefore cover each byte value.
    data.push_back(static_cast<char>((i * 151 + 7) & 0xFF));
    ASSERT_EQ(Crc16(data.data(), data.size()), BitwiseCrc(data)) << "length " << data.size();
  }
}

TEST(NodeListParse, GivesEveryKeywordItsAddress) {
  NodeList list = ParseNodeList(MakeList("Friday, October 30, 2026", 303, kBody));
  struct Expected {
    Address address;
    Keyword keyword;
    const char* location;
  };
  // Addresses are zone, net, node, point. A Zone line opens a net of its own number, so node 1
  // after Zone 2 is 2:2/1. Region and Host lines open a net and are its node 0; Hub, Pvt, Hold,
  // Down and plain lines take a node number in the net last opened. The locations keep their
  // underscores here; they turn into spaces only in the table.
  const Expected kExpected[] = {
      {{2, 2, 0, 0}, Keyword::kZone, "North_Land"},
      {{2, 2, 1, 0}, Keyword::kNode, "North_Land"},
      {{2, 50, 0, 0}, Keyword::kRegion, "East_Coast"},
      {{2, 50, 10, 0}, Keyword::kNode, "Lake_Town"},
      {{2, 5020, 0, 0}, Keyword::kHost, "Big_City"},
      {{2, 5020, 100, 0}, Keyword::kHub, "Big_City"},
      {{2, 5020, 1, 0}, Keyword::kNode, "Big_City"},
      {{2, 5020, 2, 0}, Keyword::kPvt, "Suburb_Village"},
      {{2, 5020, 3, 0}, Keyword::kHold, "Big_City"},
      {{2, 5020, 4, 0}, Keyword::kDown, "Big_City"},
      {{3, 3, 0, 0}, Keyword::kZone, "South_Land"},
      {{3, 633, 0, 0}, Keyword::kHost, "Harbour_City"},
      {{3, 633, 410, 0}, Keyword::kNode, "Harbour_City"},
  };
  ASSERT_EQ(list.entries.size(), std::size(kExpected));
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const Entry& e = list.entries[i];
    EXPECT_TRUE(e.address == kExpected[i].address) << "entry " << i;
    EXPECT_EQ(e.keyword, kExpected[i].keyword) << "entry " << i;
    EXPECT_EQ(FieldsOf(e).location, kExpected[i].location) << "entry " << i;
    EXPECT_EQ(e.line, i + 3) << "entry " << i;  // after the first line and the comment
  }
  EXPECT_TRUE(list.problems.empty());
  EXPECT_TRUE(list.crcMatches);
  EXPECT_EQ(list.header.year, 2026);
  EXPECT_EQ(list.header.day, 303);
}

struct BadLine {
  const char* name;
  const char* line;
  const char* reason;  // a part of the reason reported
};

const BadLine kBadLines[] = {
    {"UnknownKeyword", "Boat,7,Ship,Sea,Cap,-Unpublished-,300", "unknown keyword \"Boat\""},
    {"TooFewFields", ",7,Ship,Sea", "fewer than five fields"},
    {"NoNumber", ",seven,Ship,Sea,Cap,-Unpublished-,300", "no number"},
    {"NumberTooLarge", ",99999,Ship,Sea,Cap,-Unpublished-,300", "no number"},
    {"NegativeNumber", ",-1,Ship,Sea,Cap,-Unpublished-,300", "no number"},
    {"BadBoss", "Boss,5020/1", "Boss line"},
};

TEST(NodeListParse, SkipsAndReportsMalformedLinesWithTheirNumbers) {
  std::vector<std::string> body = {"Zone,2,Z,Land,Op,-Unpublished-,300"};
  // A good line follows each bad one to show that parsing carries on. The good lines repeat node
  // 1, and each still becomes an entry of its own, so the parser does not merge duplicates.
  for (const BadLine& bad : kBadLines) {
    body.push_back(bad.line);
    body.push_back(",1,Good,Land,Op,-Unpublished-,300");
  }
  NodeList list = ParseNodeList(MakeList("Friday, January 2, 2026", 2, body));
  ASSERT_EQ(list.problems.size(), std::size(kBadLines));
  for (size_t i = 0; i < std::size(kBadLines); ++i) {
    EXPECT_EQ(list.problems[i].line, 3 + 2 * i) << kBadLines[i].name;
    EXPECT_NE(list.problems[i].reason.find(kBadLines[i].reason), std::string::npos)
        << kBadLines[i].name << ": " << list.problems[i].reason;
  }
  EXPECT_EQ(list.entries.size(), 1 + std::size(kBadLines));
}

TEST(NodeListParse, NodesBeforeAnyZoneAreSkipped) {
  NodeList list = ParseNodeList(
      MakeList("Friday, January 2, 2026", 2,
               {",1,Early,Land,Op,-Unpublished-,300", "Host,5,Net,Land,Op,-Unpublished-,300"}));
  ASSERT_EQ(list.problems.size(), 2U);
  EXPECT_EQ(list.problems[0].line, 2U);
  EXPECT_EQ(list.problems[1].line, 3U);
  EXPECT_TRUE(list.entries.empty());
}

TEST(NodeListParse, PointListsNameThePointsOfEachBoss) {
  // A Boss line supplies zone, net and node, so no Zone line is needed, and the number on each
  // following line is a point of that boss until the next Boss line. "Down,3" thus becomes
  // 2:5020/1.3 and keeps its keyword.
  NodeList list =
      ParseNodeList(MakeList("Friday, January 2, 2026", 2,
                             {"Boss,2:5020/1", ",7,Home,Big_City,Pete,-Unpublished-,300",
                              "Down,3,Old,Far_Away,Olga,-Unpublished-,300", "Boss,3:633/410",
                              ",1,Boat,Harbour_City,Bo,-Unpublished-,300"}));
  ASSERT_EQ(list.entries.size(), 3U);
  EXPECT_TRUE((list.entries[0].address == Address{2, 5020, 1, 7}));
  EXPECT_TRUE((list.entries[1].address == Address{2, 5020, 1, 3}));
  EXPECT_EQ(list.entries[1].keyword, Keyword::kDown);
  EXPECT_TRUE((list.entries[2].address == Address{3, 633, 410, 1}));
}

TEST(NodeListParse, PointLinesInTheListItself) {
  NodeList list = ParseNodeList(
      MakeList("Friday, January 2, 2026", 2,
               {"Zone,2,Z,Land,Op,-Unpublished-,300", "Host,5020,N,City,Op,-Unpublished-,300",
                ",1,Node,City,Op,-Unpublished-,300", "Point,7,Pt,Village,Op,-Unpublished-,300"}));
  ASSERT_EQ(list.entries.size(), 4U);
  // The Point line belongs to the node line above it, which supplies the 1 in 2:5020/1.7.
  EXPECT_TRUE((list.entries[3].address == Address{2, 5020, 1, 7}));
}

TEST(ListLines, CrLfLfCrAndCtrlZGiveTheSameLines) {
  const std::vector<std::string> expected = {";A first", "Zone,2,Z,L,O,P,300", ",1,N,L,O,P,300"};
  // Ctrl-Z, byte 0x1A, ends the list, so the text after it in the last case is dropped. That text
  // must not begin with a digit or a letter from a to f, which the hex escape before it would
  // swallow.
  const char* const kTexts[] = {
      ";A first\r\nZone,2,Z,L,O,P,300\r\n,1,N,L,O,P,300\r\n\x1a",
      ";A first\r\nZone,2,Z,L,O,P,300\r\n,1,N,L,O,P,300\r\n",
      ";A first\nZone,2,Z,L,O,P,300\n,1,N,L,O,P,300",
      ";A first\rZone,2,Z,L,O,P,300\r,1,N,L,O,P,300\r\x1a",
      ";A first\r\nZone,2,Z,L,O,P,300\r\n,1,N,L,O,P,300\r\n\x1agarbage after the end\r\n",
  };
  for (const char* text : kTexts) {
    EXPECT_EQ(SplitLines(text), expected) << text;
  }
  // The check value reads the lines as published, CR LF each, whatever ends them in the file.
  std::vector<std::string> list = MakeList("Friday, January 2, 2026", 2, {"Zone,2,Z,L,O,P,300"});
  std::string lf = list[0] + "\n" + list[1] + "\n";
  EXPECT_TRUE(ParseNodeList(SplitLines(lf)).crcMatches);
  EXPECT_TRUE(ParseNodeList(SplitLines(JoinList(list))).crcMatches);
  list[1] += "X";
  EXPECT_FALSE(ParseNodeList(list).crcMatches);
}

// ---- The place table ----

std::vector<std::string> CityLines(const std::string& table) {
  std::vector<std::string> lines = SplitLines(table);
  std::vector<std::string> keys;
  // Lines ahead of [City] are checked as comments and dropped; those after it are returned in
  // order. A table without that section gives an empty vector.
  bool inCity = false;
  for (const std::string& line : lines) {
    if (line == "[City]") {
      inCity = true;
    } else if (inCity) {
      keys.push_back(line);
    } else {
      EXPECT_EQ(line.find('='), std::string::npos) << "a header line with '=': " << line;
      EXPECT_EQ(line[0], ';') << line;
    }
  }
  return keys;
}

std::string Table(const std::vector<SourceList>& lists, const TableOptions& options) {
  TableStats stats;
  return WriteTable(lists, options, &stats);
}

struct TableCase {
  const char* name;
  // An empty field leaves the text around it, so a plain node shows "2:2/1 |Zone Node" where the
  // keyword would stand, but no space stays at the end of a place when {flags} is empty.
  const char* format;
  std::vector<std::pair<std::string, std::string>> colors;
  // Turns compression off: nodes with the same place as their net are listed too.
  bool all;
  std::vector<std::string> keys;
};

// Each net gets a key with a star for the node and the place of its node 0; another node gets a
// key only where its text differs. Net 2:5020 gives "Big City", so nodes 1, 3, 4 and 100 are left
// out and 2, "Suburb Village", is listed. A color tag is part of the compared text, which brings 3
// and 4 back as "Big City;C:8". Keys sort by number, so hub 100 follows node 4 although its line
// comes earlier.
const TableCase kTableCases[] = {
    {"CompressedByDefault",
     "{location}",
     {},
     false,
     {"2:2/*=North Land", "2:50/*=East Coast", "2:50/10=Lake Town", "2:5020/*=Big City",
      "2:5020/2=Suburb Village", "3:3/*=South Land", "3:633/*=Harbour City"}},
    {"ColorsGiveDownNodesTheirOwnKey",
     "{location}",
     {{"Down", "8"}, {"Hold", "8"}},
     false,
     {"2:2/*=North Land", "2:50/*=East Coast", "2:50/10=Lake Town", "2:5020/*=Big City",
      "2:5020/2=Suburb Village", "2:5020/3=Big City;C:8", "2:5020/4=Big City;C:8",
      "3:3/*=South Land", "3:633/*=Harbour City"}},
    {"EveryKeyWithAll",
     "{location}",
     {},
     true,
     {"2:2/*=North Land", "2:2/0=North Land", "2:2/1=North Land", "2:50/*=East Coast",
      "2:50/0=East Coast", "2:50/10=Lake Town", "2:5020/*=Big City", "2:5020/0=Big City",
      "2:5020/1=Big City", "2:5020/2=Suburb Village", "2:5020/3=Big City", "2:5020/4=Big City",
      "2:5020/100=Big City", "3:3/*=South Land", "3:3/0=South Land", "3:633/*=Harbour City",
      "3:633/0=Harbour City", "3:633/410=Harbour City"}},
    {"TemplateFields",
     "{address} {keyword}|{system}|{sysop}|{zone}.{net}.{node}.{point}",
     {},
     false,
     {"2:2/*=2:2/0 Zone|Zone Two|Zed Coordinator|2.2.0.0", "2:2/1=2:2/1 |Zone Node|Someone|2.2.1.0",
      "2:50/*=2:50/0 Region|Region Fifty|Ray Coordinator|2.50.0.0",
      "2:50/10=2:50/10 |Lone Node|Lone Sysop|2.50.10.0",
      "2:5020/*=2:5020/0 Host|Big City Net|Hal Host|2.5020.0.0",
      "2:5020/1=2:5020/1 |First BBS|Ann Sysop|2.5020.1.0",
      "2:5020/2=2:5020/2 Pvt|Quiet BBS|Pat Private|2.5020.2.0",
      "2:5020/3=2:5020/3 Hold|Resting BBS|Hol Sysop|2.5020.3.0",
      "2:5020/4=2:5020/4 Down|Gone BBS|Dan Down|2.5020.4.0",
      "2:5020/100=2:5020/100 Hub|City Hub|Hub Sysop|2.5020.100.0",
      "3:3/*=3:3/0 Zone|Zone Three|Zara|3.3.0.0", "3:633/*=3:633/0 Host|Southern Net|Sam|3.633.0.0",
      "3:633/410=3:633/410 |Harbour BBS|Sue|3.633.410.0"}},
    {"SystemAndLocation",
     "{system} in {location}",
     {},
     false,
     {"2:2/*=Zone Two in North Land", "2:2/1=Zone Node in North Land",
      "2:50/*=Region Fifty in East Coast", "2:50/10=Lone Node in Lake Town",
      "2:5020/*=Big City Net in Big City", "2:5020/1=First BBS in Big City",
      "2:5020/2=Quiet BBS in Suburb Village", "2:5020/3=Resting BBS in Big City",
      "2:5020/4=Gone BBS in Big City", "2:5020/100=City Hub in Big City",
      "3:3/*=Zone Three in South Land", "3:633/*=Southern Net in Harbour City",
      "3:633/410=Harbour BBS in Harbour City"}},
    {"PhoneSpeedFlags",
     "{location} {phone} {speed} {flags}",
     {},
     false,
     {"2:2/*=North Land -Unpublished- 300 CM", "2:2/1=North Land -Unpublished- 300",
      "2:50/*=East Coast -Unpublished- 300", "2:50/10=Lake Town -Unpublished- 300",
      "2:5020/*=Big City 7-095-000 33600 CM,XA", "2:5020/1=Big City -Unpublished- 300",
      "2:5020/2=Suburb Village -Unpublished- 300", "2:5020/3=Big City -Unpublished- 300",
      "2:5020/4=Big City -Unpublished- 300", "2:5020/100=Big City -Unpublished- 300",
      "3:3/*=South Land -Unpublished- 300", "3:633/*=Harbour City -Unpublished- 300"}},
};

TEST(PlaceTable, KeysFollowTheOptions) {
  std::vector<SourceList> lists = {
      {"NODELIST.303", ParseNodeList(MakeList("Friday, October 30, 2026", 303, kBody))}};
  for (const TableCase& c : kTableCases) {
    TableOptions options;
    options.format = c.format;
    options.all = c.all;
    for (const auto& [keyword, color] : c.colors) {
      options.colors[keyword] = color;
    }
    std::string error;
    ASSERT_TRUE(CheckFormat(options.format, &error)) << c.name << ": " << error;
    EXPECT_EQ(CityLines(Table(lists, options)), c.keys) << c.name;
  }
}

TEST(PlaceTable, PointsGetAKeyOnlyWhereTheirNodeDiffers) {
  std::vector<SourceList> lists = {
      {"NODELIST.303", ParseNodeList(MakeList("Friday, October 30, 2026", 303, kBody))},
      {"POINTS.303",
       ParseNodeList(
           MakeList("Friday, October 30, 2026", 303,
                    {"Boss,2:5020/1", ",7,Home,Big_City,P,-,300", ",8,Away,Old_Town,P,-,300",
                     "Boss,2:5020/2", ",1,Same,Suburb_Village,P,-,300", ",2,Other,Big_City,P,-,300",
                     "Boss,4:920/3", ",1,Unknown_Boss,Far_Isle,P,-,300"}))}};
  std::vector<std::string> keys = CityLines(Table(lists, TableOptions{}));
  // A point is compared with its own node, not with the net. 2.2 lies in "Big City" as the net
  // does, but node 2 has "Suburb Village", so it needs a key; 1.7 and 2.1 match their nodes and
  // get none. Node 4:920/3 has no entry in either list, so its point has nothing to inherit.
  const std::vector<std::string> points = {"2:5020/1.8=Old Town", "2:5020/2.2=Big City",
                                           "4:920/3.1=Far Isle"};
  for (const std::string& point : points) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), point), keys.end()) << point;
  }
  for (const char* absent : {"2:5020/1.7=", "2:5020/2.1="}) {
    for (const std::string& key : keys) {
      EXPECT_NE(key.rfind(absent, 0), 0U) << key;
    }
  }
}

TEST(PlaceTable, ListsGoByTheirDateAndTheLaterWins) {
  auto list = [](const char* date, int day, const char* location) {
    return ParseNodeList(MakeList(
        date, day, {"Zone,2,Z,Land,O,-,300", std::string("Host,5,N,") + location + ",O,-,300"}));
  };
  // Given newest first and with names that sort the other way: day 003 of 2027 is the newest.
  std::vector<SourceList> lists = {{"A.003", list("Friday, January 1, 2027", 3, "New_Town")},
                                   {"B.360", list("Friday, December 25, 2026", 360, "Old_Town")}};
  // Copied before the sort, so the two vectors enter OrderByDate in opposite orders, and the equal
  // tables below show that the order given has no effect. By day number alone 3 would come before
  // 360, so the year has to count first.
  std::vector<SourceList> reversed = {lists[1], lists[0]};
  OrderByDate(&lists);
  OrderByDate(&reversed);
  EXPECT_EQ(lists[0].name, "B.360");
  std::string table = Table(lists, TableOptions{});
  EXPECT_EQ(table, Table(reversed, TableOptions{})) << "the same bytes from the same lists";
  std::vector<std::string> keys = CityLines(table);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "2:5/*=New Town"), keys.end());
  EXPECT_LT(table.find("B.360"), table.find("A.003")) << "the header names the oldest first";
}

TEST(PlaceTable, SeveralNetworksShareOneTable) {
  std::vector<SourceList> lists = {
      {"NETA.303",
       ParseNodeList(MakeList("Friday, October 30, 2026", 303, {"Zone,21,A,Alpha_City,O,-,300"}))},
      {"NETB.303",
       ParseNodeList(MakeList("Friday, October 30, 2026", 303, {"Zone,46,B,Beta_City,O,-,300"}))}};
  EXPECT_EQ(CityLines(Table(lists, TableOptions{})),
            (std::vector<std::string>{"21:21/*=Alpha City", "46:46/*=Beta City"}));
}

TEST(PlaceTable, PlacesAreCutToWhatTheSearchReadsAndTheTagKept) {
  std::string line = "Down,1,S," + std::string(300, 'x') + ",O,-Unpublished-,300";
  Entry entry{{2, 5, 1, 0}, Keyword::kDown, 1, line};
  TableOptions options;
  options.colors["Down"] = "8";
  std::string place = PlaceText(entry, options);
  // The 300 characters of the location are cut to 194 so that the four of ";C:8" still fit.
  // Cutting after the tag was added would lose the color.
  EXPECT_EQ(place.size(), 198U);
  EXPECT_EQ(place.substr(place.size() - 4), ";C:8");
  std::string error;
  EXPECT_FALSE(CheckFormat("{location", &error));
  EXPECT_FALSE(CheckFormat("{town}", &error));
  EXPECT_NE(error.find("town"), std::string::npos);
}

// ---- The nodediff ----

// A diff that makes `next` of `old`, as a hub makes it: the common lines copied, the rest
// deleted and added, found by a longest common subsequence of the lines.
std::vector<std::string> MakeDiff(const std::vector<std::string>& old,
                                  const std::vector<std::string>& next) {
  size_t n = old.size();
  size_t m = next.size();
  // common[i][j] is the length of the longest common subsequence of old from i on and next from j
  // on. The extra row and column of zeros stand for an empty rest, so the edges need no special
  // case.
  std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
  // Filled from the end, because each cell reads those at i + 1 and j + 1. Testing before the
  // decrement lets the unsigned index stop after 0.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      common[i][j] = old[i] == next[j] ? common[i + 1][j + 1] + 1
                                       : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> diff = {old[0]};
  // Writes one block and empties it: six copied lines become "C6", one added line becomes "A1" and
  // the line itself. Only A carries text, as C and D count lines of the old list. An empty block
  // writes nothing, so a count of 0, which ApplyDiff refuses, does not arise.
  auto emit = [&diff](char command, std::vector<std::string>* block) {
    if (!block->empty()) {
      diff.push_back(command + std::to_string(block->size()));
      if (command == 'A') {
        diff.insert(diff.end(), block->begin(), block->end());
      }
      block->clear();
    }
  };
  std::vector<std::string> copied;
  std::vector<std::string> deleted;
  std::vector<std::string> added;
  size_t i = 0;
  size_t j = 0;
  // While lines differ, deletions and additions gather side by side; while they agree, copies
  // gather. Each switch writes out the blocks of the other kind first, so copied is never filled
  // together with deleted or added.
  while (i < n || j < m) {
    if (i < n && j < m && old[i] == next[j]) {
      emit('D', &deleted);
      emit('A', &added);
      copied.push_back(old[i]);
      ++i;
      ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      // Taken when skipping next[j] keeps at least as many common lines ahead as skipping old[i],
      // or when old is used up. The pending copy goes out first, as the added line belongs after
      // it.
      emit('C', &copied);
      added.push_back(next[j++]);
    } else {
      emit('C', &copied);
      deleted.push_back(old[i++]);
    }
  }
  emit('C', &copied);
  emit('D', &deleted);
  emit('A', &added);
  return diff;
}

std::vector<std::string> OldList() { return MakeList("Friday, October 23, 2026", 296, kBody); }

std::vector<std::string> NewList() {
  // The indexes are those of kBody, which makes the order matter: erasing 9 leaves 7 where it was,
  // and the insertion near the front comes last because it shifts the lines after it.
  std::vector<std::string> body = kBody;
  body.erase(body.begin() + 9);                                       // a node leaves
  body[7] = ",1,First_BBS,Old_Town,Ann_Sysop,-Unpublished-,300";      // a node moves
  body.push_back(",411,New_BBS,Harbour_City,Neo,-Unpublished-,300");  // a node joins
  body.insert(body.begin() + 1, ";S a new note");
  return MakeList("Friday, October 30, 2026", 303, body);
}

TEST(NodeDiff, ARoundTripGivesTheNewListWithItsCheckValue) {
  std::vector<std::string> old = OldList();
  std::vector<std::string> next = NewList();
  std::string result;
  std::string error;
  // For these lists the diff reads D1 and A1 for the heading, C1, A1 for the note, C6, D1 and A1
  // for the moved node, C1, D1 for the node that leaves, C4, and A1 for the one that joins.
  ASSERT_TRUE(ApplyDiff(old, MakeDiff(old, next), &result, &error)) << error;
  EXPECT_EQ(result, JoinList(next));
  EXPECT_TRUE(ParseNodeList(SplitLines(result)).crcMatches);
}

struct DiffFault {
  const char* name;
  void (*spoil)(std::vector<std::string>* diff);
  const char* reason;
};

// WrongCrc turns ",411" into ",511" in the added line: commands and counts stay valid, so only the
// check value can tell. Truncated takes off the last "A1", its line and the "C4" before them, so
// part of the old list is never reached. PastTheEnd adds "C99" when no old line is left to copy.
const DiffFault kDiffFaults[] = {
    {"WrongFirstLine", [](std::vector<std::string>* d) { (*d)[0] += " "; }, "first line"},
    {"WrongCrc",
     [](std::vector<std::string>* d) {
       for (std::string& line : *d) {
         if (line.find("Harbour_City,Neo") != std::string::npos) {
           line[1] = '5';
         }
       }
     },
     "check value"},
    {"Truncated", [](std::vector<std::string>* d) { d->resize(d->size() - 3); }, "cut short"},
    {"TruncatedAtACommand", [](std::vector<std::string>* d) { d->pop_back(); }, ""},
    {"NoCommand", [](std::vector<std::string>* d) { d->insert(d->begin() + 1, "X3"); },
     "no command"},
    {"PastTheEnd", [](std::vector<std::string>* d) { d->push_back("C99"); }, "past the end"},
    {"ZeroCount", [](std::vector<std::string>* d) { d->insert(d->begin() + 1, "C0"); },
     "no command"},
};

TEST(NodeDiff, RefusesEveryFaultAndSaysWhatFailed) {
  std::vector<std::string> old = OldList();
  std::vector<std::string> good = MakeDiff(old, NewList());
  for (const DiffFault& fault : kDiffFaults) {
    std::vector<std::string> diff = good;
    fault.spoil(&diff);
    // The marker has to survive: a diff that fails, even one whose commands are valid and whose
    // check value is wrong, must not leave a partial list in result.
    std::string result = "untouched";
    std::string error;
    EXPECT_FALSE(ApplyDiff(old, diff, &result, &error)) << fault.name;
    EXPECT_EQ(result, "untouched") << fault.name;
    EXPECT_NE(error.find(fault.reason), std::string::npos) << fault.name << ": " << error;
  }
}

}  // namespace
}  // namespace tolvane::nodelist
