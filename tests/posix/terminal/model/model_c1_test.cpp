// The screen model fed C1 code points in UTF-8 (C2 80 to C2 9F), which libvterm 0.1.4 takes as
// one cell to the left: at the left edge an erase, insert mode or REP then crashed the program or
// never ended. Each case is fed in the writes given; the model must live through it, keep its
// cursor on the screen and hold no C1 code point. Well-formed text must come out as it went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

struct C1Case {
  const char* name;
  std::vector<std::string> writes;
};

void PrintTo(const C1Case& c, std::ostream* os) { *os << c.name; }

const C1Case kC1Cases[] = {
    {"an erase to the end of the line", {"\x1b[5;1H\xc2\x85\x1b[K"}},
    {"an erase of characters", {"\x1b[5;1H\xc2\x85\xc2\x85\x1b[3X"}},
    {"text in insert mode",
     {"\x1b[5;1H\x1b[4h\xc2\x85\xc2\x85"
      "abc\xe6\x97\xa5"}},
    {"a repeat", {"\x1b[5;1Hx\xc2\x85\xc2\x85\x1b[3b"}},
    {"the lead cut off by a line feed", {"\x1b[4;1H\xc2\n\x85\x1b[K"}},
    {"the lead cut off by a sequence", {"\x1b[5;1H\xc2\x1b[m\x85\x1b[K"}},
    {"the lead at the end of a write", {"\x1b[5;1H\xc2", "\x85\x1b[K"}},
    {"the lead behind text of another decoder", {"\x1b[4;1H\xc2\nab\xd0", "\x85\x1b[K"}},
    {"DEL between lead and continuation", {"\x1b[5;1H\xc2\x7f\x85\x1b[K"}},
    {"a continuation that ends a CSI, then one more", {"\x1b[5;1H\xc2\x1b[\x85\x9c\x1b[K"}},
    {"an APC, which libvterm reads as no string", {"\x1b[5;1H\xc2\x1b_\x85\x1b[K"}},
    {"DEL, ASCII and DEL between them", {"\x1b[5;1H\xc2\x7f,\x7f\x8d\xc2\x7f,\x7f\x8d\x1b[K"}},
    {"FE and FF between lead and continuation", {"\x1b[5;1H\xc2\xfe\xff\x85\xc2\xff\x9b\x1b[K"}},
    {"a CSI that a parameter behind an intermediate ends", {"\x1b[5;1H\xc2\x1b[,0\x85\x1b[K"}},
    {"a lead of three bytes that ends a CSI", {"\x1b[5;1H\xc2\x1b[\xe2\x80\x1b[K"}},
    {"an OSC ended by BEL", {"\x1b[5;1H\xc2\x1b]0;t\x07\x85\x1b[K"}},
    {"a lead in each of three writes", {"\x1b[5;1H\xc2", "\xc2", "\x85\x1b[K"}},
};

class ModelC1 : public ::testing::TestWithParam<C1Case> {};

TEST_P(ModelC1, NoCellTheWidthMinusOneAndTheCursorStaysOnTheScreen) {
  const C1Case& c = GetParam();
  ScreenModel model(10, 20);
  for (const std::string& w : c.writes) {
    model.Feed(w.data(), w.size());
  }
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  EXPECT_GE(row, 0);
  EXPECT_GE(col, 0);
  for (int r = 0; r < model.Rows(); ++r) {
    for (int k = 0; k < model.Cols(); ++k) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(r, k, &cell));
      for (uint32_t cp : cell.Chars) {
        EXPECT_FALSE(cp >= 0x80 && cp < 0xa0) << "U+" << std::hex << cp << " at " << r << "," << k;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelC1, ::testing::ValuesIn(kC1Cases));

TEST(ModelC1, WellFormedTextIsLeftAsItCame) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<uint32_t> cells;  // row 0 from column 0
  };
  const Case cases[] = {
      {{"\xc2\xa9\xc2\xa0x"}, {0xa9, 0xa0, 'x'}},
      {{"\xd0\x9f\xd1\x80\xe2\x94\x80"}, {0x41f, 0x440, 0x2500}},
      {{"\xd0", "\x9f\xd1", "\x80"}, {0x41f, 0x440}},
      {{"\xc2\x80x"}, {0xa0, 'x'}},                        // a C1 shows as U+00A0
      {{"\xc2", "\xa9", "b\xc2\x80"}, {0xa9, 'b', 0xa0}},  // across writes too
      {{"\xe2\x80", "\x94\xc2", "\xa0"}, {0x2014, 0xa0}},
      {{"a\xc2"
        "b"},
       {'a', 0xfffd, 'b'}},  // a lead that nothing continues
  };
  for (const Case& c : cases) {
    ScreenModel model(3, 20);
    for (const std::string& w : c.writes) {
      model.Feed(w.data(), w.size());
    }
    for (size_t k = 0; k < c.cells.size(); ++k) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, static_cast<int>(k), &cell));
      EXPECT_EQ(cell.Chars[0], c.cells[k]) << c.writes[0] << " column " << k;
    }
  }
}

}  // namespace
}  // namespace tolvane::posix
