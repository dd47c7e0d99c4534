// The part of a chunk that the screen model is not fed must leave the model exactly as feeding it
// all would: a random stream of mostly plain text, with some escape sequences, UTF-8, marks of
// ours and resizes, goes through FeedChildOutput in random chunks and, beside it, the same chunks
// into a second model fed every byte; every cell, the pen, the cursor, the marks of our
// cells and the pending-wrap record must agree after every chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "case_name.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "same_pen.h"

namespace tolvane::posix {
namespace {

bool SameWrap(const PendingWrap& a, const PendingWrap& b) {
  if (a.Set != b.Set || a.Glyph != b.Glyph) {
    return false;
  }
  if (!a.Set && !a.Glyph) {
    return true;
  }
  return a.Row == b.Row && a.Col == b.Col && a.Length == b.Length &&
         std::string(a.Bytes, a.Length) == std::string(b.Bytes, b.Length);
}

// The first difference between the two models, or "" when there is none.
std::string Difference(const ScreenModel& skipped, const ScreenModel& whole) {
  char text[160];
  int row = 0;
  int col = 0;
  int wholeRow = 0;
  int wholeCol = 0;
  skipped.Cursor(&row, &col);
  whole.Cursor(&wholeRow, &wholeCol);
  if (row != wholeRow || col != wholeCol) {
    std::snprintf(text, sizeof text, "cursor %d,%d instead of %d,%d", row, col, wholeRow, wholeCol);
    return text;
  }
  if (!SamePen(skipped.Pen(), whole.Pen())) {
    return "pen";
  }
  if (skipped.AltScreen() != whole.AltScreen()) {
    return "screen";
  }
  for (int r = 0; r < whole.Rows(); ++r) {
    for (int c = 0; c < whole.Cols(); ++c) {
      ModelCell a{};
      ModelCell b{};
      bool readA = skipped.Cell(r, c, &a);
      bool readB = whole.Cell(r, c, &b);
      bool same = readA == readB && a.Width == b.Width && SamePen(a.Pen, b.Pen);
      for (int i = 0; same && i < 6; ++i) {
        same = a.Chars[i] == b.Chars[i];
      }
      if (!same) {
        std::snprintf(text, sizeof text, "cell %d,%d: U+%04X instead of U+%04X", r, c, a.Chars[0],
                      b.Chars[0]);
        return text;
      }
      if (skipped.Ghosts().At(r, c) != whole.Ghosts().At(r, c)) {
        std::snprintf(text, sizeof text, "mark of ours at %d,%d: %d instead of %d", r, c,
                      skipped.Ghosts().At(r, c), whole.Ghosts().At(r, c));
        return text;
      }
    }
  }
  return "";
}

// Something other than plain text, now and then; %R and %C stand for a random row and column,
// %N for 2 * rows line feeds.
constexpr const char* kSpecials[] = {
    "\x1b[1;31m",
    "\x1b[0m",
    "\x1b[44m",
    "\x1b[7;4m",
    "\x1b[38;2;1;2;3m",
    "\x1b[%R;%CH",
    "\x1b[%R;%Rr",
    "\x1b[r",
    "\x1b[1;%Rr",
    "\x1b[%Rr",
    "\x1b[4h",
    "\x1b[4l",
    "\x1b[?7l",
    "\x1b[?7h",
    "\x1b[20h",
    "\x1b[20l",
    "\x1b[?6h",
    "\x1b[?6l",
    "\x1b[?1049h",
    "\x1b[?1049l",
    "\x1b#6",
    "\x1b#3",
    "\x1b#5",
    "\x1b[?69h\x1b[2;5s",
    "\x1b[?69l",
    "\x1b[!p",
    "\t",
    "\b",
    "\x0b",
    "\x0c",
    "\x7f",
    "\xc3\xa9",
    "\xe4\xb8\xad",
    "\xcc\x81",
    "e\xcc\x81",
    "\xc3",
    "\xc0",
    "\xe2\x82",
    "\x1b"
    "7",
    "\x1b"
    "8",
    "\x1bM",
    "\x1b[2L",
    "\x1b[3M",
    "\x1b[2@",
    "\x1b[P",
    "\x1b[2J",
    "\x1b[K",
    "\x1b(0",
    "\x1b(B",
    "\x0e",
    "\x0f",
    "\x1bN",
    "\x1b]2;title\x07",
    "\r\n\r\n\xcc\x81",
};

// Stretches of plain text take turns with stretches where a special comes now and then; most
// plain stretches begin with a reset of the modes that stop the skip, the others keep them.
std::string Stream(std::mt19937* random, int rows, int cols, size_t size) {
  auto pick = [random](int n) { return static_cast<int>((*random)() % static_cast<unsigned>(n)); };
  std::string out;
  bool plain = true;
  size_t phaseEnd = 0;
  while (out.size() < size) {
    if (out.size() >= phaseEnd) {
      phaseEnd = out.size() + 4000 + pick(60000);
      plain = !plain;
      if (plain && pick(10) < 7) {
        out += "\x1b[!p\x1b[r\x1b[?69l\x1b[20l";
      }
    }
    int kind = pick(100);
    if (kind < 80 || (plain && kind >= 88)) {
      int length = pick(3 * cols + 1);
      for (int i = 0; i < length; ++i) {
        out.push_back(static_cast<char>(0x20 + pick(0x5f)));
      }
      int end = pick(20);
      out += end < 12 ? "\r\n" : end < 17 ? "\n" : end < 19 ? "" : "\r";
    } else if (kind < 88) {
      int count = 1 + pick(3 * rows);
      const char* feed = pick(2) == 0 ? "\r\n" : "\n";
      for (int i = 0; i < count; ++i) {
        out += feed;
      }
    } else {
      std::string special = kSpecials[pick(sizeof kSpecials / sizeof kSpecials[0])];
      for (size_t at; (at = special.find('%')) != std::string::npos;) {
        int value = 1 + (special[at + 1] == 'R' ? pick(rows + 2) : pick(cols + 2));
        special.replace(at, 2,
                        special[at + 1] == 'N' ? std::string(2 * static_cast<size_t>(rows), '\n')
                                               : std::to_string(value));
      }
      out += special;
    }
  }
  return out;
}

struct SkipCase {
  const char* Name;
  int Rows, Cols;
  unsigned Seed;
};

class OutputSkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(OutputSkipTest, LeavesTheModelAsTheWholeChunkWould) {
  const SkipCase& c = GetParam();
  std::mt19937 random(c.Seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  StreamTracker tracker;
  StreamTracker wholeTracker;
  ScreenModel model(c.Rows, c.Cols);
  ScreenModel whole(c.Rows, c.Cols);
  PendingWrap wrap{};
  PendingWrap wholeWrap{};
  std::string stream = Stream(&random, c.Rows, c.Cols, 600000);

  size_t skipped = 0;
  int chunks = 0;
  for (size_t at = 0; at < stream.size(); ++chunks) {
    size_t length = pick(5) == 0 ? 1 + pick(64) : 64 + pick(12000);
    length = std::min(length, stream.size() - at);
    const char* chunk = stream.data() + at;
    skipped += FeedChildOutput(chunk, length, &tracker, &model, &wrap);
    // The same chunk, the model fed every byte (libvterm's result can depend on where a write
    // ends, so the reference gets the same chunks).
    ASSERT_EQ(FeedChildOutput(chunk, length, &wholeTracker, &whole, &wholeWrap, false), 0u);
    at += length;

    std::string difference = Difference(model, whole);
    ASSERT_EQ(difference, "") << c.Name << ", after chunk " << chunks << " ending at byte " << at;
    ASSERT_TRUE(SameWrap(wrap, wholeWrap)) << c.Name << ", after chunk " << chunks;

    int event = pick(100);
    if (event < 30) {
      // cells of ours drawn on both terminals
      for (int i = 0, n = 1 + pick(20); i < n; ++i) {
        int r = pick(model.Rows());
        int col = pick(model.Cols());
        model.Ghosts().Set(r, col, GhostMap::kDrawn);
        whole.Ghosts().Set(r, col, GhostMap::kDrawn);
      }
    } else if (event < 32) {
      // a resize, as the relay applies it
      int rows = pick(3) == 0 ? c.Rows : std::max(1, c.Rows - 2 + pick(6));
      int cols = pick(3) == 0 ? c.Cols : std::max(2, c.Cols - 3 + pick(10));
      for (ScreenModel* m : {&model, &whole}) {
        m->Resize(rows, cols);
      }
      tracker.ResetScrollRegion();
      wholeTracker.ResetScrollRegion();
      wrap.Set = wrap.Glyph = wholeWrap.Set = wholeWrap.Glyph = false;
    }
  }
  // Half the stream is plain text in long chunks: a good part of it must have been left out.
  EXPECT_GT(skipped, stream.size() / 10) << c.Name << ": " << skipped << " of " << stream.size();
}

constexpr SkipCase kSkipCases[] = {
    {"screen 25x80", 25, 80, 1},   {"screen 25x80, another stream", 25, 80, 2},
    {"screen 3x10", 3, 10, 3},     {"screen 3x10, another stream", 3, 10, 4},
    {"screen 50x132", 50, 132, 5}, {"one row", 1, 5, 6},
    {"screen 24x80", 24, 80, 7},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputSkipTest, ::testing::ValuesIn(kSkipCases), CaseName());

// Chunks that meet every condition of the skip but one, each behind the state that breaks it,
// then a long run of numbered lines; the model must still come out as the whole feed leaves it.
struct ConditionCase {
  const char* Name;
  const char* Before;  // the chunk that sets the state up
  const char* After;   // what follows the run of lines in the same chunk
  bool LineFeedsOnly;  // the lines end in LF alone, all but the first
};

constexpr ConditionCase kConditionCases[] = {
    {"scroll region, cursor below it", "\x1b[1;10r\x1b[20;1H", "", false},
    {"scroll region from the top, cursor in it", "\x1b[1;10r\x1b[5;1H", "", false},
    {"double-width row at the cursor", "\x1b[24;1H\x1b#6\x1b[25;1H\x1b#6", "", false},
    {"cut UTF-8 character before the chunk", "\x1b[25;1H\xc3", "", false},
    {"combining mark after line feeds alone", "\x1b[25;1H",
     "x\n\n\n\n\n\n\n\n\n\n\n\n\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\xcc\x81",
     true},
    {"origin mode", "\x1b[?6h", "", false},
    {"left and right margins", "\x1b[?69h\x1b[5;40s", "", false},
    {"insert mode", "\x1b[4h\x1b[10;30H", "", false},
    {"new-line mode", "\x1b[20h\x1b[10;30H", "", true},
    {"pending wrap", "\x1b[25;80Hx", "", false},
};

class OutputSkipConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(OutputSkipConditionTest, ModelAsTheWholeFeedLeavesIt) {
  const ConditionCase& c = GetParam();
  StreamTracker tracker;
  StreamTracker wholeTracker;
  ScreenModel model(25, 80);
  ScreenModel whole(25, 80);
  PendingWrap wrap{};
  PendingWrap wholeWrap{};
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    lines += "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '.');
    lines += c.LineFeedsOnly && i > 0 ? "\n" : "\r\n";
  }
  lines += c.After;
  for (const std::string& chunk : {std::string(c.Before), lines}) {
    FeedChildOutput(chunk.data(), chunk.size(), &tracker, &model, &wrap);
    FeedChildOutput(chunk.data(), chunk.size(), &wholeTracker, &whole, &wholeWrap, false);
    EXPECT_EQ(Difference(model, whole), "") << c.Name;
    EXPECT_TRUE(SameWrap(wrap, wholeWrap)) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSkipConditionTest, ::testing::ValuesIn(kConditionCases),
                         CaseName());

}  // namespace
}  // namespace tolvane::posix
