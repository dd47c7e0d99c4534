// The screen model fed a REP (CSI b) where libvterm 0.1.4 crashed or looped for ever, and the
// program with it: before any character, after a wide character that the repeat carries into the
// last column, after a combining mark that stood alone. Each such case runs in a child process
// with a deadline, so that a crash or a hang fails the test instead of stopping the suite.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child_deadline.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

// Feeds the bytes to a fresh model of 24 rows and 80 columns in a child (Ends).
bool FeedEnds(const char* bytes) {
  static const char* fed;
  fed = bytes;
  return Ends([] {
    ScreenModel model(24, 80);
    model.Feed(fed, std::strlen(fed));
  });
}

TEST(ModelRepeat, ARepeatBeforeAnyCharacterEnds) {
  const char* cases[] = {"\x1b[5b", "\x1b[b", "\x1b[?6h\x1b[5;20b", "\x1b[4h\x1b[5b",
                         "\x1b"
                         "c\x1b[3b"};
  for (const char* c : cases) {
    EXPECT_TRUE(FeedEnds(c)) << c + 1;
  }
}

TEST(ModelRepeat, ARepeatOfAWideCharacterOrALoneMarkEnds) {
  const char* cases[] = {
      "x\xe6\x97\xa5\x1b[100b",          // odd columns left: the last one half a character
      "\x1b[1;79H\xe6\x97\xa5\x1b[1b",   // from the last column
      "\xec\x81\xff\x8f\x1b[620b",       // a wide character decoded from bad UTF-8
      "\x1b[2;1H\xcc\x81\x1b[5b",        // a mark alone in its cell
      "\x1b[2;1H\xcc\x81\x1b[C\x1b[5b",  // the same, the cursor moved on since
      "\x1b[2;1H\xcc\x81\x1b[5\nb",      // the same, moved inside the REP
      "\x1b[2;1H\xcc\x81\x1b\n[5b",      // the same, moved behind its ESC
      "\xdc\x8f\x1b\n1\xfa\x1b[b",  // the same, behind a sequence, then a lead that puts nothing
      "\x1b#6\x1b[1;1Hx\xe6\x97\xa5\x1b[99b",  // a row of double width: half the columns
  };
  for (const char* c : cases) {
    EXPECT_TRUE(FeedEnds(c)) << c;
  }
}

// A resize while a write had left an ESC open: libvterm reads what follows as text, and a wide
// character from it then was repeated past the row's end.
TEST(ModelRepeat, ARepeatAfterAResizeBehindAnOpenEscapeEnds) {
  EXPECT_TRUE(Ends([] {
    ScreenModel model(24, 80);
    model.Feed("\x1b", 1);
    model.Resize(2, 52);
    const char rest[] = "\xfa\xec\x81\x8f\x1b[60b";
    model.Feed(rest, sizeof rest - 1);
  }));
}

// Where the character is known, the repeat fills the row as libvterm does, up to the row's end.
TEST(ModelRepeat, ARepeatFillsTheRowUpToItsEnd) {
  struct Case {
    const char* bytes;
    const char* row;  // row 0 of 10 columns; '#' is U+65E5 (two cells), '-' U+2500
  };
  const Case cases[] = {
      {"ab\x1b[3b", "abbbb"},
      {"ab\x1b[30b", "abbbbbbbbb"},
      {"\xe6\x97\xa5\x1b[2b", "####"},  // (libvterm counts a wide one's repeats in cells)
      {"\xe6\x97\xa5\x1b[9b", "##########"},
      {"x\xe6\x97\xa5\x1b[9b", "x########"},
      {"\xe2\x94\x80\x1b[20b", "----------"},
      {"\x1b[1;10Hx\x1b[3b", "         x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ScreenModel model(3, 10);
    model.Feed(c.bytes, std::strlen(c.bytes));
    std::string row;
    for (int k = 0; k < 10; ++k) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, k, &cell));
      uint32_t cp = cell.Chars[0];
      row += cp == 0x65e5      ? '#'
             : cp == 0x2500    ? '-'
             : cell.Width == 0 ? '#'
             : cp == 0         ? ' '
                               : static_cast<char>(cp);
    }
    std::string expected = c.row;
    expected.resize(10, ' ');
    EXPECT_EQ(row, expected);
  }
}

TEST(ModelRepeat, TheScreenStartsBlankAndARepeatAfterACharacterRepeatsIt) {
  ScreenModel model(3, 10);
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  const char bytes[] = "\x1b[2;1Hx\x1b[3b";
  model.Feed(bytes, sizeof bytes - 1);
  for (int k = 0; k < 4; ++k) {
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(1, k, &cell));
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('x')) << k;
  }
  ModelCell first{};
  ASSERT_TRUE(model.Cell(0, 0, &first));
  EXPECT_TRUE(first.Chars[0] == 0 || first.Chars[0] == ' ');
}

}  // namespace
}  // namespace tolvane::posix
