// The DEC special graphics set against a terminal that draws it (libvterm): every byte of the set
// read back from the cell it drew gives the byte again, and no other character is taken for one.
#include "platform/posix/terminal/line_drawing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

TEST(LineDrawing, EveryByteOfTheSetRoundTripsThroughTheCellItDraws) {
  ScreenModel terminal(2, 40);
  std::string bytes = "\x1b(0";
  for (char b = 0x60; b <= 0x7e; ++b) {
    bytes.push_back(b);
  }
  terminal.Feed(bytes.data(), bytes.size());
  for (int col = 0; col <= 0x7e - 0x60; ++col) {
    ModelCell cell{};
    ASSERT_TRUE(terminal.Cell(0, col, &cell));
    EXPECT_EQ(LineDrawingByte(cell.Chars[0]), static_cast<char>(0x60 + col))
        << "byte 0x" << std::hex << 0x60 + col << " drawn as U+" << cell.Chars[0];
  }
}

TEST(LineDrawing, OtherCharactersHaveNoByteOfTheSet) {
  const uint32_t others[] = {' ', 'q', 'x', 0x7e, 0xe9, 0x2550, 0x2588, 0x263a, 0x2a7c, 0};
  for (uint32_t cp : others) {
    EXPECT_EQ(LineDrawingByte(cp), 0) << "U+" << std::hex << cp;
  }
}

}  // namespace
}  // namespace tolvane::posix
