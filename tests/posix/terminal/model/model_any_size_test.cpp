// Two classes of child output that hung or crashed the screen model although every guard and
// every kept fuzz input passed: a REP behind a zero-width character whose parameter list was
// long enough that a private marker behind it was not seen, and a wide character on a window too
// narrow to hold it. Each case runs in a child with a deadline (a hang fails it as a crash does).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child_deadline.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

struct SizedFeed {
  int rows;
  int cols;
  std::string bytes;
};

// Feeds the bytes to a fresh model of that size in a child, then reads every cell (Ends).
bool FeedEnds(const SizedFeed& feed) {
  static const SizedFeed* fed;
  fed = &feed;
  return Ends([] {
    ScreenModel model(fed->rows, fed->cols);
    model.Feed(fed->bytes.data(), fed->bytes.size());
    for (int r = 0; r < model.Rows(); ++r) {
      for (int c = 0; c < model.Cols(); ++c) {
        ModelCell cell{};
        model.Cell(r, c, &cell);
      }
    }
  });
}

std::string Separators(int count) { return std::string(static_cast<size_t>(count), ';'); }

// A zero-width character, then CSI, many separators, a private marker (or an intermediate) and b:
// a terminal takes it for no REP, and nothing may repeat a character of width 0.
TEST(ModelAnySize, ARepeatBehindAZeroWidthCharacterAndALongParameterListEnds) {
  const char* zeroWidth[] = {"\xcc\x81", "\xe2\x80\x8b", "\xef\xb8\x8f", "\xe2\x83\x9d",
                             "\xe2\x80\x8d"};
  const char* markers[] = {"?", "<", "=", ">", " ", "!"};
  const int separators[] = {15, 16, 17, 40};
  for (const char* zero : zeroWidth) {
    for (const char* marker : markers) {
      for (int count : separators) {
        std::string bytes = std::string(zero) + "\x1b[" + Separators(count) + marker + "b";
        SCOPED_TRACE(testing::Message() << count << " separators, marker " << marker);
        EXPECT_TRUE(FeedEnds({24, 80, bytes}));
        EXPECT_TRUE(FeedEnds({1, 1, bytes}));
        EXPECT_TRUE(FeedEnds({3, 2, "x" + bytes}));
      }
    }
  }
}

// Any wide character on a window of one column: alone, repeated, behind text, in insert mode,
// with marks, and where a resize takes the second column away.
TEST(ModelAnySize, AWideCharacterOnOneColumnEnds) {
  const char* bytes[] = {
      "\xe6\x97\xa5",                           // U+65E5
      "\xef\xbc\xa1",                           // U+FF21, fullwidth A
      "\xf0\x9f\x98\x80",                       // U+1F600, an emoji
      "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5",   // several, each to wrap
      "x\xe6\x97\xa5y",                         // behind and before text
      "\xe6\x97\xa5\x1b[5b",                    // repeated
      "\x1b[4h\xe6\x97\xa5\xe6\x97\xa5",        // in insert mode
      "\x1b[?7l\xe6\x97\xa5\xe6\x97\xa5",       // with no wrap
      "\xe6\x97\xa5\xcc\x81\xe3\x82\x99",       // with marks
      "\xe6\x97\xa5\x1b[@\x1b[P\x1b[X\x1b[K",   // insert, delete, erase behind it
      "\x1b#6\xe6\x97\xa5",                     // on a row of double width
      "\x1b[1;1H\xe6\x97\xa5\r\n\xe6\x97\xa5",  // on two rows
  };
  for (const char* b : bytes) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(FeedEnds({1, 1, b}));
    EXPECT_TRUE(FeedEnds({5, 1, b}));
    EXPECT_TRUE(FeedEnds({1, 2, std::string("x") + b}));  // at the last column of two
  }
}

TEST(ModelAnySize, AWideCharacterSurvivesAResizeToOneColumn) {
  EXPECT_TRUE(Ends([] {
    ScreenModel model(4, 10);
    const char bytes[] = "\xe6\x97\xa5\xe6\x97\xa5\r\n\x1b[5C\xe6\x97\xa5";
    model.Feed(bytes, sizeof bytes - 1);
    model.Resize(4, 1);
    model.Feed(bytes, sizeof bytes - 1);
    model.Resize(1, 1);
    model.Feed(bytes, sizeof bytes - 1);
    ModelCell cell{};
    model.Cell(0, 0, &cell);
  }));
}

// A row of double width has half the columns in libvterm: none on a window of one column, where
// the cursor went to column -1. Made there, or kept across a resize to one column, such a row
// keeps the cursor on the screen.
TEST(ModelAnySize, ARowOfDoubleWidthOnOneColumnKeepsTheCursorOnTheScreen) {
  struct Case {
    int rows, cols;              // the window
    const char* before;          // fed first
    int resizeRows, resizeCols;  // then this size (0: none)
    const char* after;           // then this
  };
  const Case cases[] = {
      {1, 1, "\x1b#6x", 0, 0, "\x1b[Cy"},
      {3, 1, "\x1b#3\x1b[2;1H\x1b#4\xef\xbc\xa1", 0, 0, "\x1b[5D"},
      {1, 2, "\x1b#6\xef\xbc\xa1\x1b[?7l\xef\xbc\xa1", 2, 1, "\x1b#6\xef^\xa1[\xef?l7"},
      {4, 8, "\x1b[2;1H\x1b#6ab\x1b[3;1H\x1b#3cd", 4, 1, "\x1b[2;1Hx\x1b[3;1H\x1b[@y"},
      {24, 80,
       "\x1b#3\x1b[1;30H\x1b"
       "7",
       1, 1,
       "\x1b"
       "8"},  // a save on such a row, restored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ScreenModel model(c.rows, c.cols);
    model.Feed(c.before, std::strlen(c.before));
    if (c.resizeRows > 0) {
      model.Resize(c.resizeRows, c.resizeCols);
    }
    model.Feed(c.after, std::strlen(c.after));
    int row = -1;
    int col = -1;
    model.Cursor(&row, &col);
    EXPECT_TRUE(row >= 0 && row < model.Rows() && col >= 0 && col < model.Cols())
        << row << "," << col;
  }
}

}  // namespace
}  // namespace tolvane::posix
