// Our cells as the terminal moves them: the model's moves carry the marks, and the next refresh
// repaints the moved copies from the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "platform/posix/terminal/overlay_render.h"
#include "platform/posix/terminal/refresh_builder.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {
namespace {

// The bytes of a refresh, through the buffer the program renders into.
std::string Rendered(const RefreshFrame& frame) {
  static char buffer[kRefreshCapacity];
  return std::string(buffer, RenderRefresh(frame, buffer, sizeof buffer));
}

using Cells = std::set<std::pair<int, int>>;

Cells Marked(const ScreenModel& model, GhostMap::Mark mark) {
  Cells cells;
  for (int r = 0; r < model.Rows(); ++r) {
    for (int c = 0; c < model.Cols(); ++c) {
      if (model.Ghosts().At(r, c) == mark) {
        cells.insert({r, c});
      }
    }
  }
  return cells;
}

Cells Row(int row, int first, int last) {
  Cells cells;
  for (int c = first; c <= last; ++c) {
    cells.insert({row, c});
  }
  return cells;
}

struct MoveCase {
  const char* Name;
  const char* Child;  // what the child sends after our cells (row 5, columns 3-6) were drawn
  Cells Ghosts;
  Cells Drawn;
};

const MoveCase kMoves[] = {
    {"a full scroll", "\x1b[10;1H\n", Row(4, 3, 6), {}},
    {"a line inserted above", "\x1b[3;1H\x1b[L", Row(6, 3, 6), {}},
    {"a line deleted above", "\x1b[2;1H\x1b[M", Row(4, 3, 6), {}},
    {"characters inserted before", "\x1b[6;2H\x1b[2@", Row(5, 5, 8), {}},
    {"characters deleted before", "\x1b[6;1H\x1b[2P", Row(5, 1, 4), {}},
    {"a scroll region above row 5", "\x1b[1;4r\x1b[4;1H\n", {}, Row(5, 3, 6)},
    {"a scroll region around row 5", "\x1b[3;8r\x1b[8;1H\n", Row(4, 3, 6), {}},
    {"the child writes over two of them", "\x1b[6;4Hxx", {}, Row(5, 5, 6)},
    {"the child erases the row", "\x1b[6;1H\x1b[K", {}, {}},
    {"a scroll on the alternate screen", "\x1b[?1049h\x1b[10;1H\n", {}, {}},
    {"back from the alternate screen", "\x1b[?1049h\x1b[10;1H\n\x1b[?1049l", {}, Row(5, 3, 6)},
    {"nothing moves", "\x1b[1;1Hhello", {}, Row(5, 3, 6)},
};

class GhostMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(GhostMoveTest, MarksFollowTheTerminalsMoves) {
  ScreenModel model(10, 20);
  for (int c = 3; c <= 6; ++c) {
    model.Ghosts().Set(5, c, GhostMap::kDrawn);
  }
  std::string child = GetParam().Child;
  model.Feed(child.data(), child.size());
  EXPECT_EQ(Marked(model, GhostMap::kGhost), GetParam().Ghosts) << GetParam().Name;
  EXPECT_EQ(Marked(model, GhostMap::kDrawn), GetParam().Drawn) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(Table, GhostMoveTest, ::testing::ValuesIn(kMoves), CaseName());

// A write that begins on the alternate screen, where no mark stands, and returns to the main one
// within itself: what it writes there over our cells is seen.
TEST(GhostMarks, AWriteBackFromTheAlternateScreenClearsTheCellsItWritesOver) {
  ScreenModel model(10, 20);
  for (int c = 3; c <= 6; ++c) {
    model.Ghosts().Set(5, c, GhostMap::kDrawn);
  }
  std::string enter = "\x1b[?1049h";
  model.Feed(enter.data(), enter.size());
  EXPECT_EQ(Marked(model, GhostMap::kDrawn), Cells{});
  std::string back = "\x1b[1;1Hon the alternate screen\x1b[?1049l\x1b[6;4Hxx";
  model.Feed(back.data(), back.size());
  EXPECT_EQ(Marked(model, GhostMap::kDrawn), Row(5, 5, 6));
}

// Leaving the alternate screen while on the main one changes nothing on a terminal, though
// libvterm reports every cell damaged: our marks stay. A clear of the screen still clears them.
TEST(GhostMarks, LeavingTheAlternateScreenFromTheMainOneKeepsThem) {
  struct Case {
    const char* bytes;
    Cells drawn;
  };
  const Case cases[] = {{"\x1b[?1049l", Row(5, 3, 6)},
                        {"\x1b[?47l\x1b[?1047l", Row(5, 3, 6)},
                        {"\x1b[?1049l\x1b[2J", {}},
                        {"\x1b[2J\x1b[?1049l", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    ScreenModel model(10, 20);
    for (int col = 3; col <= 6; ++col) {
      model.Ghosts().Set(5, col, GhostMap::kDrawn);
    }
    std::string bytes = c.bytes;
    model.Feed(bytes.data(), bytes.size());
    EXPECT_EQ(Marked(model, GhostMap::kDrawn), c.drawn);
  }
}

// The marks of our cells on row 5, columns 3-6, over the child's text, after the bytes (fed in
// the writes that 0xff separates).
Cells DrawnAfter(const std::string& bytes) {
  ScreenModel model(10, 20);
  std::string text = "\x1b[6;1Habcdefgh";
  model.Feed(text.data(), text.size());
  for (int col = 3; col <= 6; ++col) {
    model.Ghosts().Set(5, col, GhostMap::kDrawn);
  }
  for (size_t start = 0, end = 0; start <= bytes.size(); start = end + 1) {
    end = std::min(bytes.find('\xff', start), bytes.size());
    model.Feed(bytes.data() + start, end - start);
  }
  return Marked(model, GhostMap::kDrawn);
}

struct KeptCase {
  const char* bytes;
  Cells drawn;
};

// Reversing the whole screen (DECSCNM), or setting it back, shows the same cells in other colors;
// so does a row made double or single width or height (ESC # 3 to 6) in another size. libvterm
// reports every cell (or the row) damaged at each one: our marks stay. An erase still clears them,
// and so does a clear of the screen in an earlier write, where the damage is not watched.
TEST(GhostMarks, ReversingTheScreenOrResizingARowKeepsThem) {
  const KeptCase cases[] = {
      {"\x1b[?5h", Row(5, 3, 6)},
      {"\x1b[?5h\x1b[?5h", Row(5, 3, 6)},
      {"\x1b[?5h\x1b[?5l", Row(5, 3, 6)},
      {"\x1b[?5h\x1b[2J", {}},
      {"\x1b[2J\x1b[?5h", {}},
      {"\x1b[2J\xff\x1b[?5h", {}},
      {"\x1b[?5h\x1b[6;5Hx", {{5, 3}, {5, 5}, {5, 6}}},
      {"\x1b[6;1H\x1b#6", Row(5, 3, 6)},
      {"\x1b[6;1H\x1b#3\x1b#4\x1b#5", Row(5, 3, 6)},
      {"\x1b[6;1H\x1b#6\x1b[2K", {}},
      {"\x1b[5;1H\x1b#6", Row(5, 3, 6)},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    EXPECT_EQ(DrawnAfter(c.bytes), c.drawn);
  }
}

void Feed(ScreenModel* model, const std::string& bytes) { model->Feed(bytes.data(), bytes.size()); }

TEST(GhostRepair, TheNextRefreshPaintsTheMovedCopyFromTheModel) {
  ScreenModel model(10, 20);
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  Feed(&model, "\x1b[6;1H0123456789");

  const Attribute colors[2] = {14, 14};
  overlay.WriteAttributes(colors, 2, CellPos{2, 5});
  overlay.WriteCharacters("AB", 2, CellPos{2, 5});
  RefreshFrame first{};
  ComposeRefresh(overlay, 437, true, &model, &first);
  overlay.ClearPending();
  ASSERT_EQ(first.Cells.size(), 1u);
  EXPECT_STREQ(first.Cells[0].Text, "AB");
  EXPECT_STREQ(first.Cells[0].Sgr, "\x1b[0;93;40m");
  EXPECT_TRUE(first.Ghosts.empty());

  Feed(&model, "\x1b[10;1H\x1b[31m\n");  // the whole screen scrolls up one row
  RefreshFrame second{};
  ComposeRefresh(overlay, 437, true, &model, &second);
  ASSERT_EQ(second.Ghosts.size(), 1u);
  EXPECT_EQ(second.Ghosts[0].Row, 4);
  EXPECT_EQ(second.Ghosts[0].Col, 2);
  EXPECT_EQ(second.Ghosts[0].Cells, 2);
  EXPECT_STREQ(second.Ghosts[0].Text, "23");  // what the child had under our cells
  EXPECT_STREQ(second.Ghosts[0].Sgr, "\x1b[0m");
  EXPECT_TRUE(second.Cells.empty());
  EXPECT_FALSE(model.Ghosts().HasGhosts());

  RefreshFrame third{};
  ComposeRefresh(overlay, 437, true, &model, &third);
  EXPECT_TRUE(third.Ghosts.empty());
}

TEST(GhostRepair, AWideCharacterCutByAnEdgeIsBlankedWhole) {
  ScreenModel model(10, 20);
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  Feed(&model, "\x1b[6;1H\xe6\x97\xa5\xe6\x9c\xac!");  // two wide characters on columns 0-3
  // our cells on columns 1-2: the right half of the first, the left half of the second
  overlay.WriteCharacters("ab", 2, CellPos{1, 5});
  RefreshFrame frame{};
  ComposeRefresh(overlay, 437, true, &model, &frame);
  ASSERT_EQ(frame.Cells.size(), 1u);
  EXPECT_EQ(frame.Cells[0].Col, 0);
  EXPECT_EQ(frame.Cells[0].Cells, 4);
  EXPECT_STREQ(frame.Cells[0].Text, " ab ");
  EXPECT_EQ(Marked(model, GhostMap::kDrawn), Row(5, 0, 3));
}

// A row of double width (ESC # 6, or the halves of ESC # 3 and # 4) shows half the columns: a
// cell of ours past its middle, written there, would wrap onto the next row. Only the first half
// is drawn, and all of it again once the row is single.
TEST(GhostRepair, OnARowOfDoubleWidthOnlyItsFirstHalfIsDrawn) {
  for (const char* doubling : {"\x1b#6", "\x1b#3", "\x1b#4"}) {
    SCOPED_TRACE(doubling + 1);
    ScreenModel model(10, 20);
    OverlayLayer overlay;
    overlay.Resize(10, 20);
    Feed(&model, std::string("\x1b[6;1H") + doubling);
    overlay.WriteCharacters("abcdef", 6, CellPos{7, 5});  // columns 7-12, across the middle
    RefreshFrame frame{};
    ComposeRefresh(overlay, 437, true, &model, &frame);
    ASSERT_EQ(frame.Cells.size(), 1u);
    EXPECT_EQ(frame.Cells[0].Col, 7);
    EXPECT_STREQ(frame.Cells[0].Text, "abc");
    EXPECT_EQ(Marked(model, GhostMap::kDrawn), Row(5, 7, 9));
    // Made single again, the row shows the cells drawn (the terminal keeps them): the refresh
    // draws the rest.
    Feed(&model, "\x1b#5");
    overlay.WriteCharacters("abcdef", 6, CellPos{7, 5});
    RefreshFrame single{};
    ComposeRefresh(overlay, 437, true, &model, &single);
    ASSERT_EQ(single.Cells.size(), 1u);
    EXPECT_EQ(single.Cells[0].Col, 10);
    EXPECT_STREQ(single.Cells[0].Text, "def");
    EXPECT_EQ(Marked(model, GhostMap::kDrawn), Row(5, 7, 12));
  }
}

// With the whole screen in reverse video (DECSCNM), a moved copy is repainted in its cell's own
// pen: libvterm folds the screen's reverse into every cell it gives, and a repaint in that pen
// came out reversed twice on the terminal.
TEST(GhostRepair, UnderAReversedScreenACellIsRepaintedInItsOwnPen) {
  ScreenModel model(10, 20);
  Feed(&model, "\x1b[?5h\x1b[6;1Hab\x1b[7mc");
  for (int col : {0, 1, 2}) {
    model.Ghosts().Set(5, col, GhostMap::kDrawn);
  }
  Feed(&model, "\x1b[10;1H\n");
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  RefreshFrame frame{};
  ComposeRefresh(overlay, 437, true, &model, &frame);
  ASSERT_EQ(frame.Ghosts.size(), 2u);
  EXPECT_STREQ(frame.Ghosts[0].Text, "ab");
  EXPECT_EQ(std::string(frame.Ghosts[0].Sgr).find(";7"), std::string::npos) << frame.Ghosts[0].Sgr;
  EXPECT_STREQ(frame.Ghosts[1].Text, "c");
  EXPECT_NE(std::string(frame.Ghosts[1].Sgr).find(";7"), std::string::npos) << frame.Ghosts[1].Sgr;
}

TEST(GhostRepair, AMovedWideCharacterIsRepaintedFromItsLeftHalf) {
  ScreenModel model(10, 20);
  Feed(&model, "\x1b[6;1Hab\xe6\x97\xa5");     // wide character on columns 2-3
  model.Ghosts().Set(5, 3, GhostMap::kDrawn);  // our cell stood on its right half
  Feed(&model, "\x1b[10;1H\n");
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  RefreshFrame frame{};
  ComposeRefresh(overlay, 437, true, &model, &frame);
  ASSERT_EQ(frame.Ghosts.size(), 1u);
  EXPECT_EQ(frame.Ghosts[0].Row, 4);
  EXPECT_EQ(frame.Ghosts[0].Col, 2);
  EXPECT_EQ(frame.Ghosts[0].Cells, 2);
  EXPECT_STREQ(frame.Ghosts[0].Text, "\xe6\x97\xa5");
}

// A terminal that takes no UTF-8: a box the child drew with the line-drawing set, moved with our
// cells, comes back as the same box and not as '?'.
TEST(GhostRepair, WithoutUtf8ALineDrawnBoxIsRepaintedWithTheLineDrawingSet) {
  ScreenModel model(10, 20);
  ScreenModel terminal(10, 20);  // what the real terminal shows: the child's bytes and ours
  StreamTracker tracker;
  auto child = [&](const std::string& bytes) {
    Feed(&model, bytes);
    Feed(&terminal, bytes);
    tracker.Feed(bytes.data(), bytes.size());
  };
  auto refresh = [&](OverlayLayer* overlay) {
    RefreshFrame frame{};
    frame.Modes = tracker.Modes();
    ComposeRefresh(*overlay, 437, false, &model, &frame);
    overlay->ClearPending();
    std::string bytes;
    bytes = Rendered(frame);
    Feed(&terminal, bytes);
    return frame;
  };
  child("\x1b[6;1Hab\x1b(0tqu\x1b(Bcd");
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  overlay.WriteCharacters("VWXYZ", 5, CellPos{1, 5});  // over b, the box and c
  refresh(&overlay);
  child("\x1b(0\x1b[10;1H\n");  // the screen scrolls with G0 left on the line-drawing set
  RefreshFrame repair = refresh(&overlay);

  ASSERT_EQ(repair.Ghosts.size(), 3u);
  EXPECT_STREQ(repair.Ghosts[1].Text, "tqu");
  EXPECT_TRUE(repair.Ghosts[1].LineDrawing);
  EXPECT_FALSE(repair.Ghosts[0].LineDrawing);
  const uint32_t want[] = {'a', 'b', 0x251C, 0x2500, 0x2524, 'c', 'd'};
  for (int col = 0; col < 7; ++col) {
    ModelCell cell{};
    ASSERT_TRUE(terminal.Cell(4, col, &cell));
    EXPECT_EQ(cell.Chars[0], want[col]) << "column " << col;
  }
  Feed(&terminal, "q");  // the child's next character still comes from its own set
  Feed(&model, "q");
  ModelCell shown{};
  ASSERT_TRUE(terminal.Cell(9, 0, &shown));
  EXPECT_EQ(shown.Chars[0], 0x2500u);
}

TEST(GhostRepair, CodePageBytesBecomeTheirGlyphsAndNeverControls) {
  ScreenModel model(10, 20);
  OverlayLayer overlay;
  overlay.Resize(10, 20);
  overlay.WriteCharacters("\x1b\x00\x82\xc4", 4, CellPos{0, 5});
  RefreshFrame utf8{};
  ComposeRefresh(overlay, 437, true, &model, &utf8);
  ASSERT_EQ(utf8.Cells.size(), 1u);
  EXPECT_STREQ(utf8.Cells[0].Text,
               "\xe2\x86\x90 \xc3\xa9\xe2\x94\x80");  // arrow, blank, e-acute, box

  RefreshFrame ascii{};
  ScreenModel other(10, 20);  // (on the first model the cells drawn would be left out)
  ComposeRefresh(overlay, 437, false, &other, &ascii);
  ASSERT_EQ(ascii.Cells.size(), 1u);
  EXPECT_STREQ(ascii.Cells[0].Text, "? ??");
}

// A refresh of cells that the terminal shows as they would be drawn writes nothing; what changed,
// or what the child moved or wrote over, is drawn again, and only that.
TEST(IdleRefresh, OnlyTheCellsThatTheTerminalDoesNotShowAreDrawn) {
  struct Case {
    const char* Name;
    const char* Child;  // what the child sends after the first refresh of "Place" at row 5
    const char* Line;   // our line at the next refresh
    Attribute Color;
    Cells Drawn;  // the cells of ours in the second refresh
  };
  const Case cases[] = {
      {"nothing changed", "", "Place", 14, {}},
      {"two letters changed", "", "Plaza", 14, {{5, 5}, {5, 6}}},
      {"the color changed", "", "Place", 12, Row(5, 2, 6)},
      {"the child wrote over one cell", "\x1b[6;5Hx", "Place", 14, {{5, 4}}},
      {"the child erased the row", "\x1b[6;1H\x1b[2K", "Place", 14, Row(5, 2, 6)},
      {"the child scrolled the screen", "\x1b[10;1H\n", "Place", 14, Row(5, 2, 6)},
      {"text elsewhere", "\x1b[8;1Hhello", "Place", 14, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScreenModel model(10, 20);
    OverlayLayer overlay;
    overlay.Resize(10, 20);
    const Attribute first[5] = {14, 14, 14, 14, 14};
    overlay.WriteCharacters("Place", 5, CellPos{2, 5});
    overlay.WriteAttributes(first, 5, CellPos{2, 5});
    RefreshFrame frame{};
    ComposeRefresh(overlay, 437, true, &model, &frame);
    overlay.ClearPending();
    ASSERT_EQ(frame.Cells.size(), 1u);
    Feed(&model, c.Child);
    const Attribute colors[5] = {c.Color, c.Color, c.Color, c.Color, c.Color};
    overlay.WriteCharacters(c.Line, 5, CellPos{2, 5});
    overlay.WriteAttributes(colors, 5, CellPos{2, 5});
    RefreshFrame next{};
    next.Modes = StreamTracker().Modes();
    ComposeRefresh(overlay, 437, true, &model, &next);
    Cells drawn;
    for (const PaintRun& run : next.Cells) {
      for (int k = 0; k < run.Cells; ++k) {
        drawn.insert({run.Row, run.Col + k});
      }
    }
    EXPECT_EQ(drawn, c.Drawn);
    if (c.Drawn.empty() && next.Ghosts.empty()) {
      EXPECT_EQ(Rendered(next), "");  // not even a cursor hidden and shown
    }
    EXPECT_EQ(Marked(model, GhostMap::kDrawn), Row(5, 2, 6));
  }
}

}  // namespace
}  // namespace tolvane::posix
