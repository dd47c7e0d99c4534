#include "platform/posix/terminal/attribute_sgr.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

struct AttributeCase {
  Attribute Color;
  const char* Sgr;
};

const AttributeCase kAttributes[] = {
    {14, "\x1b[0;93;40m"},    // the default color: bright yellow on black
    {0x1e, "\x1b[0;93;44m"},  // on blue
    {0x00, "\x1b[0;30;40m"},  // the initial erase cell
    {0x07, "\x1b[0;37;40m"},
    {0x0f, "\x1b[0;97;40m"},
    {0x01, "\x1b[0;34;40m"},  // console blue is ANSI 4
    {0x04, "\x1b[0;31;40m"},  // console red is ANSI 1
    {0x0a, "\x1b[0;92;40m"},
    {0xf0, "\x1b[0;30;107m"},     // bright background
    {0x4007, "\x1b[0;37;40;7m"},  // reverse video
    {0x8000, "\x1b[0;30;40;4m"},  // underline
    {0xc01c, "\x1b[0;91;44;7;4m"},
    {0x3c07, "\x1b[0;37;40m"},  // bits 10-13 are ignored
    // the terminal's default colors, as a cell that the child left in them reads back
    {0x0307, "\x1b[0;39;49m"},
    {0x0117, "\x1b[0;39;44m"},
    {0x020e, "\x1b[0;93;49m"},
    {0x4307, "\x1b[0;39;49;7m"},
};

class AttributeSgrTest : public ::testing::TestWithParam<AttributeCase> {};

// The attribute in hexadecimal, x001E.
std::string AttributeName(const ::testing::TestParamInfo<AttributeCase>& info) {
  const char* digits = "0123456789ABCDEF";
  std::string name = "x";
  for (int shift = 12; shift >= 0; shift -= 4) {
    name.push_back(digits[(info.param.Color >> shift) & 0xf]);
  }
  return name;
}

TEST_P(AttributeSgrTest, WritesTheSequence) {
  char sgr[kSgrCapacity];
  uint32_t n = AttributeSgr(GetParam().Color, sgr);
  EXPECT_EQ(std::string(sgr, n), GetParam().Sgr);
  EXPECT_EQ(n, std::string(GetParam().Sgr).size());
}

INSTANTIATE_TEST_SUITE_P(Table, AttributeSgrTest, ::testing::ValuesIn(kAttributes), AttributeName);

// Every attribute drawn into a model reads back as itself; a default color reads back as the
// gray or black it stands for, with its bit.
TEST(AttributeSgrRoundTrip, EveryColorAndBothFlagsComeBackFromTheModel) {
  for (unsigned low = 0; low < 256; ++low) {
    for (unsigned flags : {0x0000u, 0x4000u, 0x8000u, 0xc000u, 0x0100u, 0x0200u, 0x4300u}) {
      unsigned foreground = (flags & kDefaultForeground) != 0 ? 0x07u : low & 0x0fu;
      unsigned background = (flags & kDefaultBackground) != 0 ? 0x00u : low & 0xf0u;
      Attribute color = static_cast<Attribute>(foreground | background | flags);
      ScreenModel model(2, 4);
      char sgr[kSgrCapacity];
      uint32_t n = AttributeSgr(color, sgr);
      model.Feed(sgr, n);
      model.Feed("X", 1);
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, 0, &cell));
      EXPECT_EQ(PenAttribute(cell.Pen), color) << "attribute " << color;
    }
  }
}

CellColor Indexed(uint8_t index) { return CellColor{ColorKind::kIndexed, index, 0, 0, 0}; }
CellColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return CellColor{ColorKind::kRgb, 0, r, g, b}; }
constexpr CellColor kDefault{ColorKind::kDefault, 0, 0, 0, 0};

struct PenCase {
  const char* Name;
  CellPen Pen;
  Attribute Color;
  const char* Sgr;
};

const PenCase kPens[] = {
    {"default", {false, 0, false, false, false, false, kDefault, kDefault}, 0x0307, "\x1b[0m"},
    {"green on blue",
     {false, 0, false, false, false, false, Indexed(2), Indexed(4)},
     0x12,
     "\x1b[0;32;44m"},
    {"bright red",
     {false, 0, false, false, false, false, Indexed(9), kDefault},
     0x020c,
     "\x1b[0;91m"},
    {"palette red 196",
     {false, 0, false, false, false, false, Indexed(196), kDefault},
     0x020c,
     "\x1b[0;38;5;196m"},
    {"palette blue 21",
     {false, 0, false, false, false, false, Indexed(21), kDefault},
     0x0201,
     "\x1b[0;38;5;21m"},
    {"rgb yellow",
     {false, 0, false, false, false, false, Rgb(250, 250, 0), Rgb(1, 2, 3)},
     0x0e,
     "\x1b[0;38;2;250;250;0;48;2;1;2;3m"},
    {"reverse", {false, 0, false, false, true, false, kDefault, kDefault}, 0x4307, "\x1b[0;7m"},
    {"bold underline",
     {true, 1, false, false, false, false, Indexed(1), kDefault},
     0x8204,
     "\x1b[0;1;4;31m"},
    {"every flag",
     {true, 3, true, true, true, true, Indexed(15), Indexed(8)},
     0xc08f,
     "\x1b[0;1;3;4:3;5;7;9;97;100m"},
    // More than 16 parameters in one sequence were written past libvterm 0.1.4's array: the
    // colors then go in a sequence of their own.
    {"every flag and two RGB colors",
     {true, 3, true, true, true, true, Rgb(255, 255, 255), Rgb(0, 0, 128)},
     0xc01f,
     "\x1b[0;1;3;4:3;5;7;9m\x1b[38;2;255;255;255;48;2;0;0;128m"},
};

class PenTest : public ::testing::TestWithParam<PenCase> {};

TEST_P(PenTest, ReadsBackAsTheNearestAttribute) {
  EXPECT_EQ(PenAttribute(GetParam().Pen), GetParam().Color) << GetParam().Name;
}

TEST_P(PenTest, WritesASequenceThatTheModelReadsAsThePen) {
  char sgr[kSgrCapacity];
  uint32_t n = PenSgr(GetParam().Pen, sgr);
  EXPECT_EQ(std::string(sgr, n), GetParam().Sgr);

  ScreenModel model(2, 4);
  model.Feed("\x1b[31;44;1m", 10);  // a pen of the child's that the sequence must replace
  model.Feed(sgr, n);
  model.Feed("X", 1);
  ModelCell cell{};
  ASSERT_TRUE(model.Cell(0, 0, &cell));
  const CellPen& want = GetParam().Pen;
  EXPECT_EQ(cell.Pen.Bold, want.Bold);
  EXPECT_EQ(cell.Pen.Underline, want.Underline);
  EXPECT_EQ(cell.Pen.Italic, want.Italic);
  EXPECT_EQ(cell.Pen.Blink, want.Blink);
  EXPECT_EQ(cell.Pen.Reverse, want.Reverse);
  EXPECT_EQ(cell.Pen.Strike, want.Strike);
  EXPECT_EQ(PenAttribute(cell.Pen), GetParam().Color);
}

INSTANTIATE_TEST_SUITE_P(Table, PenTest, ::testing::ValuesIn(kPens), CaseName());

}  // namespace
}  // namespace tolvane::posix
