// Combining marks that libvterm 0.1.4 joins to the character before them while it adds two cells
// to that character's width (U+302A to U+302F, U+3099, U+309A): enough of them made a character
// wider than the row, which libvterm wrote past the row's end, and a child could crash the program
// with them. The model leaves them out, as the terminal shows them in no cell of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "child_deadline.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

std::string Marks(const char* mark, int count) {
  std::string marks;
  for (int k = 0; k < count; ++k) {
    marks += mark;
  }
  return marks;
}

TEST(ModelWideMark, ManyOfThemOnOneCharacterEnd) {
  EXPECT_TRUE(Ends([] {
    ScreenModel model(24, 80);
    std::string bytes = "a" + Marks("\xe3\x82\x99", 40) + Marks("\xe3\x80\xaa", 40);
    model.Feed(bytes.data(), bytes.size());
  }));
  EXPECT_TRUE(Ends([] {
    ScreenModel model(24,
                      80);  // the lead kept waiting across sequences and FF, as libvterm keeps it
    std::string bytes = "a" + Marks("\xe3\x1b[m\x82\xff\x99", 40);
    model.Feed(bytes.data(), bytes.size());
  }));
  EXPECT_TRUE(Ends([] {
    ScreenModel model(3, 2);  // the lead ending a control sequence, which libvterm leaves there
    const char bytes[] = "\x1b[';\xe3\xff\x82\x99";
    model.Feed(bytes, sizeof bytes - 1);
  }));
  EXPECT_TRUE(Ends([] {
    ScreenModel model(21, 67);  // a REP behind such a mark that ended a control sequence
    const char bytes[] =
        "\x90\x1b[62b\xdc\x8f\x1b[2\x00\xe3\x82\x99\x00"
        "b\xdc\x8f\xdc\x8f\x1b[\x8f\x1b[\x9c\x8f\x1b[\x01\x12"
        "b\xdc\x8b\x1b"
        "2";
    model.Feed(bytes, sizeof bytes - 1);
  }));
  EXPECT_TRUE(Ends([] {
    ScreenModel model(20, 2);  // one is enough on two columns
    const char bytes[] = "\xe3\xff\x82\x99";
    model.Feed(bytes, sizeof bytes - 1);
  }));
}

// What the model shows for text with an E3 lead, fed in the writes that '|' separates: row 0 of
// 10 columns, '#' for U+3042 (two cells), '?' for U+FFFD.
TEST(ModelWideMark, OtherCharactersOfTheLeadGoInWhole) {
  struct Case {
    const char* bytes;
    const char* row;
  };
  const Case cases[] = {
      {"a\xe3\x82\x99x", "ax"},            // the mark left out
      {"a\xe3\x81\x82x", "a##x"},          // U+3042 whole
      {"a\xe3|\x81|\x82x", "a##x"},        // across writes
      {"a\xe3\x1b[1m\x81\x82x", "a???x"},  // cut by a sequence, as the terminal reads it
      {"a\xe3x", "a?x"},                   // cut off
      {"a\xe3\x81x", "a?x"},               // cut off after its second byte
      {"a\xe3\xff\x81\x82x", "a????x"},    // cut by FF, then FF and two strays: U+FFFD each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScreenModel model(3, 10);
    std::string bytes = c.bytes;
    for (size_t start = 0, end = 0; start <= bytes.size(); start = end + 1) {
      end = std::min(bytes.find('|', start), bytes.size());
      model.Feed(bytes.data() + start, end - start);
    }
    std::string row;
    for (int col = 0; col < 10; ++col) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, col, &cell));
      uint32_t cp = cell.Chars[0];
      row += cp == 0x3042 || cell.Width == 0 ? '#'
             : cp == 0xfffd                  ? '?'
             : cp == 0                       ? ' '
                                             : static_cast<char>(cp);
      EXPECT_TRUE(cell.Chars[1] == 0) << "column " << col;
    }
    std::string expected = c.row;
    expected.resize(10, ' ');
    EXPECT_EQ(row, expected);
  }
}

}  // namespace
}  // namespace tolvane::posix
