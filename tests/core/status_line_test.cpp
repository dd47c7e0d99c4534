#include "display/status_line.h"

#include <string>
#include <vector>

#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class StatusLine : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    MainFile(
        "[City]\n"
        "1:1/1=Ab;C:10\n"
        "2:2/2=Cd;C:11\n"
        "3:3/3=;C:12\n");
    settings.MarginLColor = settings.MarginRColor = settings.Color;
  }
  void Show(int16_t row, const std::string& text) {
    PutText(0, row, std::string(80, ' '));
    PutText(44, row, text);
  }
  // A place entry that makes a line of exactly length characters with the margins "[" and "]".
  void ShowLineOfLength(int length) {
    files.Write("city.ini", "[City]\n9:9/9=" + std::string(length - 2, 'x') + "\n");
    CopyText(settings.MarginL, "[");
    CopyText(settings.MarginR, "]");
    Show(2, "9:9/9");
    ResetLineMemory();
  }
  // The columns blanked by the last drawing: every character write before the line itself.
  std::vector<std::pair<int, int>> Blanked() {
    std::vector<std::pair<int, int>> stretches;
    auto writes = CallsOf("WriteChars");
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
      stretches.emplace_back(writes[i].At.X, writes[i].Count);
    }
    return stretches;
  }
};

TEST_F(StatusLine, ComposesMarginsPlacesAndDividerWithTheirColors) {
  CopyText(settings.MarginL, "<");
  CopyText(settings.MarginR, ">");
  CopyText(settings.Divider, "--");
  settings.MarginLColor = 1;
  settings.MarginRColor = 2;
  Show(2, "1:1/1");
  Show(3, "2:2/2");
  DrawStatusLine();
  auto attrs = CallsOf("WriteAttrs");
  auto chars = CallsOf("WriteChars");
  ASSERT_EQ(chars.size(), 1U);
  EXPECT_EQ(chars[0].Text, "<Ab--Cd>");
  // The divider takes the color of the first place.
  EXPECT_EQ(attrs[0].Attrs, (std::vector<Attribute>{1, 10, 10, 10, 10, 11, 11, 2}));
  EXPECT_EQ(chars[0].At.Y, 5);
  // Colors are written before characters.
  EXPECT_EQ(platform.Calls.back().Op, "WriteChars");

  platform.Calls.clear();
  Show(3, "no address");  // no second place: no divider
  DrawStatusLine();
  EXPECT_EQ(CallsOf("WriteChars").back().Text, "<Ab>");
  EXPECT_EQ(CallsOf("WriteAttrs").back().Attrs, (std::vector<Attribute>{1, 10, 10, 2}));

  platform.Calls.clear();
  Show(3, "3:3/3");  // a second place that is only a tag still brings the divider
  DrawStatusLine();
  EXPECT_EQ(CallsOf("WriteChars").back().Text, "<Ab-->");
}

TEST_F(StatusLine, RowTwoWithoutAPlaceDrawsNothingAndLeavesRowThreeUnread) {
  Show(2, "none");
  Show(3, "2:2/2");
  DrawStatusLine();
  EXPECT_TRUE(CallsOf("WriteChars").empty());
  EXPECT_TRUE(CallsOf("WriteAttrs").empty());
  auto reads = CallsOf("ReadChars");
  ASSERT_EQ(reads.size(), 1U);
  EXPECT_EQ(reads[0].At.Y, 2);
}

TEST_F(StatusLine, PlacesTheLineByCenterMode) {
  struct Case {
    int32_t mode;
    int16_t column;
  } cases[] = {{1, 35}, {3, 24}, {2, 30}, {0, 30}, {7, 30}};
  for (const Case& c : cases) {
    SetUp();
    ShowLineOfLength(11);
    settings.XCenter = 35;
    settings.CenterMode = c.mode;
    DrawStatusLine();
    auto chars = CallsOf("WriteChars");
    ASSERT_EQ(chars.size(), 1U) << c.mode;
    EXPECT_EQ(chars[0].Text.size(), 11U);
    EXPECT_EQ(chars[0].At.X, c.column) << c.mode;
  }
}

TEST_F(StatusLine, BlanksWhatALongerPreviousLineLeftBehind) {
  struct Case {
    int32_t mode;
    int previous;
    int length;
    std::vector<std::pair<int, int>> blanked;  // (column, count)
  } cases[] = {
      {2, 18, 12, {{26, 3}, {41, 3}}},  // centered: 3 cells on each side
      {1, 18, 12, {{47, 6}}},
      {3, 18, 12, {{17, 6}}},
      {2, 13, 12, {{28, 1}, {41, 1}}},  // odd difference: column 28 lay outside the old line
      {2, 12, 12, {}},
      {2, 12, 18, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    settings.XCenter = 35;
    settings.CenterMode = c.mode;
    ShowLineOfLength(c.previous);
    DrawStatusLine();
    platform.Calls.clear();
    ShowLineOfLength(c.length);
    DrawStatusLine();
    EXPECT_EQ(Blanked(), c.blanked) << c.mode << " " << c.previous << "->" << c.length;
  }
}

TEST_F(StatusLine, TheFirstDrawingCapturesTheEraseCellAndBlanksNothing) {
  PutText(0, 5, std::string(80, '~'), 0x1F);  // something stood on row 5 before
  PutText(30, 5, "#", 0x2A);
  ShowLineOfLength(11);
  settings.XCenter = 35;
  DrawStatusLine();
  EXPECT_EQ(CurrentEraseCell().Char, '#');
  EXPECT_EQ(CurrentEraseCell().Attr, 0x2A);
  auto readAttrs = CallsOf("ReadAttrs");
  ASSERT_EQ(readAttrs.size(), 1U);
  EXPECT_EQ(readAttrs[0].Count, 1U);
  EXPECT_EQ(readAttrs[0].At.X, 30);
  EXPECT_EQ(CallsOf("WriteChars").size(), 1U);  // the line only

  // Later drawings blank with that cell and never read it again.
  platform.Calls.clear();
  ShowLineOfLength(7);
  DrawStatusLine();
  EXPECT_TRUE(CallsOf("ReadAttrs").empty());
  EXPECT_EQ(CellAt(30, 5).Char, '#');
  EXPECT_EQ(CellAt(31, 5).Char, '#');
  EXPECT_EQ(CellAt(31, 5).Attr, 0x2A);
  EXPECT_EQ(CellAt(40, 5).Char, '#');
}

TEST_F(StatusLine, AnEraseCellThatCannotBeReadStaysZero) {
  ShowLineOfLength(11);
  settings.CenterMode = 3;
  settings.XCenter = -100;  // the console refuses the position
  DrawStatusLine();
  EXPECT_EQ(CurrentEraseCell().Char, '\0');
  EXPECT_EQ(CurrentEraseCell().Attr, 0);
}

// An XCenter at the end of its range gives the column in arithmetic that wraps, as the low 16
// bits of the true start (the sanitizer build stops on any signed overflow here).
TEST_F(StatusLine, AnXCenterAtTheEndOfItsRangeWrapsInsteadOfOverflowing) {
  struct Case {
    int32_t XCenter;
    int32_t CenterMode;
    int16_t Column;
  } const cases[] = {
      {INT32_MIN, 2, static_cast<int16_t>(-5)},   // 0x80000000 - 5: low 16 bits 0xFFFB
      {INT32_MIN, 3, static_cast<int16_t>(-11)},  // 0x80000000 - 11
      {INT32_MIN + 65536 + 20, 3, 9},
      {INT32_MAX, 1, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    ShowLineOfLength(11);
    settings.XCenter = c.XCenter;
    settings.CenterMode = c.CenterMode;
    DrawStatusLine();
    auto chars = CallsOf("WriteChars");
    ASSERT_EQ(chars.size(), 1U) << c.XCenter;
    EXPECT_EQ(chars.back().At.X, c.Column) << c.XCenter << " mode " << c.CenterMode;
  }
}

TEST_F(StatusLine, OverlongPiecesAreCutToTheLineCapacity) {
  files.Write("city.ini",
              "[City]\n1:1/1=" + std::string(198, 'p') + "\n2:2/2=" + std::string(198, 'q') + "\n");
  CopyText(settings.MarginL, std::string(250, 'l').c_str());
  CopyText(settings.Divider, std::string(250, 'd').c_str());
  Show(2, "1:1/1");
  Show(3, "2:2/2");
  DrawStatusLine();
  auto chars = CallsOf("WriteChars");
  ASSERT_FALSE(chars.empty());
  EXPECT_EQ(chars.back().Count, kLineCapacity - 1);
  EXPECT_EQ(chars.back().Text, std::string(kLineCapacity - 1, 'l'));

  // A leftover longer than the 80-cell erase run is blanked whole, 80 cells at a time.
  platform.Calls.clear();
  settings.MarginL[0] = '\0';
  settings.Divider[0] = '\0';
  settings.CenterMode = 1;
  settings.XCenter = 0;
  files.Write("city.ini", "[City]\n1:1/1=a\n2:2/2=b\n");
  ResetLineMemory();
  DrawStatusLine();
  EXPECT_EQ(Blanked(), (std::vector<std::pair<int, int>>{{2, 80}, {82, 80}, {162, 37}}));
}

}  // namespace
}  // namespace tolvane::fake
