// The screen model fed control sequences with more parameters than libvterm 0.1.4 has room for:
// a 17th was written past its array, and SGR or DECSET then crashed the program. The model must
// live through each case and still act on the first 16 parameters; short lists go in whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

struct ParamsCase {
  const char* name;
  std::vector<std::string> writes;
  bool bold;         // the next glyph's pen
  bool underline;    // likewise
  int textEnd;       // when above 0: row 0 holds text up to this column, none of it left out
  int textFrom = 1;  // from this column ('1' in the even ones, ';' in the odd ones)
};

void PrintTo(const ParamsCase& c, std::ostream* os) { *os << c.name; }

const ParamsCase kCases[] = {
    {"SGR with 17 parameters", {"\x1b[1" + Repeat(";0", 15) + ";4mX"}, false, false, 0},
    {"SGR with 40 parameters", {"\x1b[4" + Repeat(";1", 39) + "mX"}, true, true, 0},
    {"SGR with 16 parameters, all kept", {"\x1b[4" + Repeat(";0", 14) + ";1mX"}, true, false, 0},
    {"sub-parameters count too", {"\x1b[1" + Repeat(":2", 20) + "mX"}, true, false, 0},
    {"DECSET with colons only", {"\x1b[?" + Repeat(":", 40) + "hX"}, false, false, 0},
    {"split over writes", {"\x1b[1" + Repeat(";1", 10), Repeat(";1", 10) + ";4mX"}, true, false, 0},
    // ESC ( [ designates a set, as the terminal reads it: the parameters are text.
    {"behind an intermediate", {"\x1b([1" + Repeat(";1", 20) + "m\r\x1b[1mX"}, true, false, 40},
    // The byte above 7F ends the escape sequence and shows as text, then '[' and the parameters.
    {"behind bytes above 7F and DEL",
     {"\x1b\x8c\x7f[1" + Repeat(";1", 20) + "m\r\x1b[1mX"},
     true,
     false,
     40,
     2},
    // The terminal passes over a byte above 7F inside it: the sequence goes on, the CR acts, the
    // ESC ends it unfinished.
    {"a byte above 7F inside it: passed over",
     {"\x1b[1;\x8c" + Repeat("1;", 20) + "\r\x1b[4mX"},
     false,
     true,
     0},
    {"a new sequence counts afresh", {"\x1b[1" + Repeat(";1", 20) + "m\x1b[0;4mX"}, false, true, 0},
};

class ModelCsiParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ModelCsiParams, LivesThroughAndKeepsTheFirstSixteen) {
  const ParamsCase& c = GetParam();
  ScreenModel model(5, 80);
  for (const std::string& w : c.writes) {
    model.Feed(w.data(), w.size());
  }
  ModelCell cell{};
  ASSERT_TRUE(model.Cell(0, 0, &cell));
  EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('X'));
  EXPECT_EQ(cell.Pen.Bold, c.bold);
  EXPECT_EQ(cell.Pen.Underline != 0, c.underline);
  for (int col = c.textFrom; col < c.textEnd; ++col) {
    ASSERT_TRUE(model.Cell(0, col, &cell));
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>(col % 2 == 0 ? '1' : ';')) << col;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelCsiParams, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace tolvane::posix

namespace tolvane::posix {
namespace {

// An SGR 38 or 48 that ends before its palette and color: libvterm 0.1.4 read them from what an
// earlier sequence left behind (here a CUP with three parameters, 5 and 3 among them, as a
// palette of 256 colors and color 3). The terminal ignores such a color, and so does the model;
// the parameters in front of it still count, and a whole color behind a short one's neighbour
// still sets it.
TEST(ModelSgrColors, AColorCutShortTakesNothingFromAnEarlierSequence) {
  const struct {
    const char* Stream;
    bool Bold;
    ColorKind Foreground, Background;
    int Index;  // of the color set, when indexed
  } kCases[] = {
      {"\x1b[1;5;3H\x1b[48mX", false, ColorKind::kDefault, ColorKind::kDefault, 0},
      {"\x1b[1;5;3H\x1b[38mX", false, ColorKind::kDefault, ColorKind::kDefault, 0},
      {"\x1b[1;5;3H\x1b[1;48mX", true, ColorKind::kDefault, ColorKind::kDefault, 0},
      {"\x1b[1;5;3H\x1b[1:48mX", true, ColorKind::kDefault, ColorKind::kDefault, 0},
      {"\x1b[1;5;3H\x1b[38;5;9;48mX", false, ColorKind::kIndexed, ColorKind::kDefault, 9},
      {"\x1b[1;5;3H\x1b[48;5;4mX", false, ColorKind::kDefault, ColorKind::kIndexed, 4},
  };
  for (const auto& c : kCases) {
    ScreenModel model(3, 20);
    model.Feed(c.Stream, std::strlen(c.Stream));
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(0, 4, &cell));  // (where the CUP put the cursor)
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('X')) << c.Stream + 1;
    EXPECT_EQ(cell.Pen.Bold, c.Bold) << c.Stream + 1;
    EXPECT_EQ(cell.Pen.Foreground.Kind, c.Foreground) << c.Stream + 1;
    EXPECT_EQ(cell.Pen.Background.Kind, c.Background) << c.Stream + 1;
    if (c.Foreground == ColorKind::kIndexed) {
      EXPECT_EQ(cell.Pen.Foreground.Index, c.Index) << c.Stream + 1;
    }
    if (c.Background == ColorKind::kIndexed) {
      EXPECT_EQ(cell.Pen.Background.Index, c.Index) << c.Stream + 1;
    }
  }
}

// libvterm 0.1.4 sets or resets only the first mode that SM, RM, DECSET or DECRST names; a
// terminal does each, and so must the model (its cursor and cells are what the overlay restores).
TEST(ModelModes, EveryModeThatASequenceNamesIsSet) {
  const struct {
    const char* Stream;
    const char* Row0;  // the first row's text, to its last character
    int Row, Col;      // the cursor
  } kCases[] = {
      {"xyz\r\x1b[20;4hQ", "Qxyz", 0, 1},               // insert mode, the second of two
      {"\x1b[?;6h\x1b[2r", "", 1, 0},                   // origin mode behind an empty one
      {"\x1b[?25;7labcdefghijkl", "abcdefghil", 0, 9},  // autowrap off, the second
      {"\x1b[?7;25lab\x1b[?25;7hcdefghijkl", "abcdefghij", 1, 2},  // and on again
      {"ab\x1b[1:4h\rY", "Yb", 0, 1},                              // no mode behind a colon
      {"\x1b[?25:6h\x1b[2;3rX", "X", 0, 1},
  };
  for (const auto& c : kCases) {
    ScreenModel model(4, 10);
    model.Feed(c.Stream, std::strlen(c.Stream));
    std::string row;
    for (int col = 0; col < model.Cols(); ++col) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, col, &cell));
      row += cell.Chars[0] == 0 ? ' ' : static_cast<char>(cell.Chars[0]);
    }
    row.erase(row.find_last_not_of(' ') + 1);
    int r = -1;
    int k = -1;
    model.Cursor(&r, &k);
    EXPECT_EQ(row, c.Row0) << c.Stream;
    EXPECT_EQ(r, c.Row) << c.Stream;
    EXPECT_EQ(k, c.Col) << c.Stream;
  }
}

}  // namespace
}  // namespace tolvane::posix
