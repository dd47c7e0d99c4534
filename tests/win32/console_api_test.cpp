// The six console operations against a real console: Wine's, reached as a screen buffer of the
// test's own (the test runs on a terminal, see run_in_console.sh). The buffer's size is taken
// from the console, so the edge cases hold for any size.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/console.h"

namespace tolvane::platform {
namespace {

class ConsoleScreen : public testing::Test {
 protected:
  void SetUp() override {
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE) << "no console: run through run_in_console.sh";
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    width_ = info.dwSize.X;
    height_ = info.dwSize.Y;
    ASSERT_GE(width_, 60);
    ASSERT_GE(height_, 10);
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) {
      CloseHandle(screen_);
    }
  }

  std::string Read(int16_t x, int16_t y, uint32_t count, uint32_t* read = nullptr) {
    std::string cells(count, '#');
    uint32_t done = 0;
    ReadScreenCharacters(screen_, cells.data(), count, CellPos{x, y}, &done);
    if (read != nullptr) {
      *read = done;
    }
    return cells;
  }

  std::vector<Attribute> ReadColors(int16_t x, int16_t y, uint32_t count) {
    std::vector<Attribute> colors(count, 0xFFFF);
    uint32_t done = 0;
    ReadScreenAttributes(screen_, colors.data(), count, CellPos{x, y}, &done);
    return colors;
  }

  uint32_t Write(int16_t x, int16_t y, const char* text) {
    uint32_t written = 99;
    WriteScreenCharacters(screen_, text, TextLength(text), CellPos{x, y}, &written);
    return written;
  }

  COORD Cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  int16_t width_ = 0;
  int16_t height_ = 0;
};

TEST_F(ConsoleScreen, ReadsSixteenCellsOfANodeRow) {
  EXPECT_EQ(Write(44, 2, "1:234/56"), 8u);
  uint32_t read = 0;
  EXPECT_EQ(Read(44, 2, 16, &read), "1:234/56        ");
  EXPECT_EQ(read, 16u);
}

TEST_F(ConsoleScreen, WritesAndReadsRunOnIntoTheNextRow) {
  const int16_t x = static_cast<int16_t>(width_ - 4);
  EXPECT_EQ(Write(x, 7, "ABCDEFGHIJ"), 10u);
  EXPECT_EQ(Read(x, 7, 4), "ABCD");
  EXPECT_EQ(Read(0, 8, 6), "EFGHIJ");
  uint32_t read = 0;
  EXPECT_EQ(Read(x, 7, 10, &read), "ABCDEFGHIJ");
  EXPECT_EQ(read, 10u);
}

TEST_F(ConsoleScreen, StopsAtTheEndOfTheScreen) {
  const int16_t x = static_cast<int16_t>(width_ - 3);
  const int16_t y = static_cast<int16_t>(height_ - 1);
  EXPECT_EQ(Write(x, y, "LASTXYZ"), 3u);
  uint32_t read = 0;
  EXPECT_EQ(Read(x, y, 16, &read), "LAS#############");
  EXPECT_EQ(read, 3u);
}

// A start outside the screen reads and writes nothing; the buffer keeps what it held. (Windows'
// console host also reports the write as failed; Wine does not: the result is not relied on.)
TEST_F(ConsoleScreen, DoesNothingFromAStartOutsideTheScreen) {
  const CellPos outside[] = {{width_, 0}, {-1, 0}, {0, height_}, {0, -1}};
  for (const CellPos& start : outside) {
    SCOPED_TRACE(std::to_string(start.X) + "," + std::to_string(start.Y));
    uint32_t written = 99;
    WriteScreenCharacters(screen_, "XYZ", 3, start, &written);
    EXPECT_EQ(written, 0u);
    uint32_t read = 99;
    EXPECT_EQ(Read(start.X, start.Y, 8, &read), "########");
    EXPECT_EQ(read, 0u);
  }
  EXPECT_EQ(Read(0, 0, 3), "   ");
}

TEST_F(ConsoleScreen, CharactersAndColorsAreWrittenApart) {
  const Attribute colors[] = {0x1E, 0x1E, 0x4F, 0x4F, 0x0A};
  uint32_t written = 0;
  WriteScreenAttributes(screen_, colors, 5, CellPos{20, 5}, &written);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(Read(20, 5, 5), "     ") << "a color write keeps the characters";
  EXPECT_EQ(Write(20, 5, "Node!"), 5u);
  EXPECT_EQ(ReadColors(20, 5, 5), std::vector<Attribute>(colors, colors + 5))
      << "a character write keeps the colors";
  EXPECT_EQ(Read(20, 5, 5), "Node!");
}

TEST_F(ConsoleScreen, WritesLeaveTheCursorWhereItWas) {
  ASSERT_TRUE(SetConsoleCursorPosition(screen_, COORD{3, 4}));
  const Attribute color = 0x1E;
  uint32_t written = 0;
  WriteScreenAttributes(screen_, &color, 1, CellPos{40, 5}, &written);
  Write(40, 5, "x");
  const COORD cursor = Cursor();
  EXPECT_EQ(cursor.X, 3);
  EXPECT_EQ(cursor.Y, 4);
}

TEST(ScreenTitle, ReadsBackTheTitleSet) {
  const char* titles[] = {"Tolvane", "[CAPTION] mailer", ""};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(SetScreenTitle(title));
    char buffer[280];
    EXPECT_EQ(GetScreenTitle(buffer, sizeof buffer), TextLength(title));
    EXPECT_STREQ(buffer, title);
  }
}

// A title longer than the buffer: Windows' console stores nothing, Wine a cut title; either way
// the caller gets a terminated text that begins the title, and its length.
TEST(ScreenTitle, LongerThanTheBufferGivesATerminatedPart) {
  ASSERT_TRUE(SetScreenTitle("Tolvane status line"));
  for (uint32_t capacity : {1u, 5u, 19u}) {
    SCOPED_TRACE(capacity);
    char buffer[32];
    std::fill(buffer, buffer + sizeof buffer, '#');
    const uint32_t length = GetScreenTitle(buffer, capacity);
    ASSERT_LT(length, capacity);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(std::string("Tolvane status line").compare(0, length, buffer), 0);
  }
}

}  // namespace
}  // namespace tolvane::platform
