// The passthrough record through its steps, its output captured (this program's own terminal
// output below) and fed to a second model standing in for the terminal: the child's bytes go out
// untouched whether the model is fed on its thread or in the caller, a refresh draws our cells
// and gives the child's cursor back, an unchanged line writes nothing, a full terminal, a resize
// and a title of the child's hold our drawing back, and the leave closes an open sequence.
#include "platform/posix/passthrough.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "case_name.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal_output.h"

namespace tolvane::posix {

// The captured output of each terminal output record: everything is taken at once.
std::map<const TerminalOutput*, std::string>& Captured() {
  static std::map<const TerminalOutput*, std::string> captured;
  return captured;
}

void WriteOutput(TerminalOutput* output, const char* bytes, size_t length) {
  Captured()[output].append(bytes, length);
}

bool SendQueuedOutput(TerminalOutput* output) {
  Captured()[output] += output->Queue;
  output->Queue.clear();
  return true;
}

void FlushOutput(TerminalOutput* output) { SendQueuedOutput(output); }

bool FlushOutputFor(TerminalOutput* output, int64_t /*milliseconds*/) {
  return SendQueuedOutput(output);
}

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

// A passthrough that draws on a UTF-8 terminal of 25 x 80, with its output captured.
struct Pass {
  explicit Pass(bool threaded, int rows = kRows, int cols = kCols) {
    Captured()[&output].clear();
    p.Drawing = true;
    p.Utf8Terminal = true;
    p.CodePage = 437;
    passthrough::Start(&p, &output, rows, cols, threaded);
  }
  ~Pass() { Captured().erase(&output); }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  void Child(const std::string& bytes) {
    passthrough::OnChildOutput(&p, bytes.data(), bytes.size());
  }
  // Our cells, as the status line writes them: characters and colors.
  void Ours(const char* text, CellPos at, Attribute color) {
    auto length = static_cast<uint32_t>(std::strlen(text));
    std::string colors(length * sizeof(Attribute), '\0');
    auto* attributes = reinterpret_cast<Attribute*>(colors.data());
    for (uint32_t i = 0; i < length; ++i) {
      attributes[i] = color;
    }
    p.Overlay.WriteCharacters(text, length, at);
    p.Overlay.WriteAttributes(attributes, length, at);
  }
  // One tick: the wait begins at now and the due refresh is tried at once; the bytes it wrote.
  std::string Tick(int64_t now) {
    size_t before = Out().size();
    passthrough::BeginWait(&p, now, 100);
    if (passthrough::RefreshDue(p, now)) {
      passthrough::Refresh(&p, now);
    }
    return Out().substr(before);
  }
  const std::string& Out() { return Captured()[&output]; }

  TerminalOutput output;
  Passthrough p;  // last: its feed's thread ends before the output goes
};

std::string Row(const ScreenModel& model, int row, int from, int count) {
  std::string text;
  for (int col = from; col < from + count; ++col) {
    ModelCell cell{};
    model.Cell(row, col, &cell);
    text.push_back(cell.Chars[0] == 0 ? ' ' : static_cast<char>(cell.Chars[0]));
  }
  return text;
}

std::string Pen(const CellPen& pen) {
  char sgr[kSgrCapacity];
  return std::string(sgr, PenSgr(pen, sgr));
}

// The same screen, cell for cell, with the same cursor and pen.
void ExpectSameScreen(const ScreenModel& a, const ScreenModel& b, const std::string& what) {
  ASSERT_EQ(a.Rows(), b.Rows()) << what;
  ASSERT_EQ(a.Cols(), b.Cols()) << what;
  int rowA = 0;
  int colA = 0;
  int rowB = 0;
  int colB = 0;
  a.Cursor(&rowA, &colA);
  b.Cursor(&rowB, &colB);
  EXPECT_EQ(rowA, rowB) << what;
  EXPECT_EQ(colA, colB) << what;
  EXPECT_EQ(Pen(a.Pen()), Pen(b.Pen())) << what;
  EXPECT_EQ(a.AltScreen(), b.AltScreen()) << what;
  int differing = 0;
  for (int r = 0; r < a.Rows(); ++r) {
    for (int c = 0; c < a.Cols(); ++c) {
      ModelCell x{};
      ModelCell y{};
      a.Cell(r, c, &x);
      b.Cell(r, c, &y);
      // An empty cell and a blank look the same on a terminal.
      x.Chars[0] = x.Chars[0] == 0 ? ' ' : x.Chars[0];
      y.Chars[0] = y.Chars[0] == 0 ? ' ' : y.Chars[0];
      bool same = x.Width == y.Width && Pen(x.Pen) == Pen(y.Pen) &&
                  std::memcmp(x.Chars, y.Chars, sizeof x.Chars) == 0;
      if (!same && differing++ < 3) {
        ADD_FAILURE() << what << ": cell " << r << "," << c << " holds U+" << std::hex << x.Chars[0]
                      << " and U+" << y.Chars[0] << std::dec;
      }
    }
  }
}

// A child's output of the kinds whose reading does not depend on where the writes are cut:
// colored log lines that scroll, cursor moves, erases, a region, the alternate screen and back.
// (No UTF-8: a character cut between two writes reads otherwise than whole.)
std::string ChildStream(size_t atLeast) {
  std::string stream;
  for (int line = 0; stream.size() < atLeast; ++line) {
    stream += "\x1b[3" + std::to_string(line % 8) + "mline " + std::to_string(line) +
              "\x1b[0m the rest of the line\r\n";
    if (line % 97 == 0) {
      stream += "\x1b[?1049h\x1b[2J\x1b[5;20r\x1b[10;3Hframe\x1b[K\x1b[r\x1b[?1049l";
    }
    if (line % 31 == 0) {
      stream += "\x1b[7;40H\x1b[1;44mX\x1b[2A\x1b[0m";
    }
  }
  return stream;
}

TEST(PassthroughTest, ChildBytesGoOutUntouchedAndTheThreadedModelEndsAsTheCallersFeed) {
  // More than the feed's ring holds, so that the thread's ring wraps round many times.
  const std::string stream = ChildStream(size_t{3} << 20);
  for (size_t chunk : {size_t{1}, size_t{4093}, size_t{65536}}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    Pass threaded(true);
    Pass caller(false);
    ASSERT_TRUE(threaded.p.Feed.Threaded());
    ASSERT_FALSE(caller.p.Feed.Threaded());
    size_t limit = chunk == 1 ? size_t{200000} : stream.size();  // bytes one at a time: a part
    for (size_t at = 0; at < limit; at += chunk) {
      std::string piece = stream.substr(at, chunk);
      threaded.Child(piece);
      caller.Child(piece);
    }
    passthrough::CatchUp(&threaded.p);
    EXPECT_TRUE(threaded.Out() == stream.substr(0, limit));
    EXPECT_TRUE(caller.Out() == stream.substr(0, limit));
    ExpectSameScreen(*threaded.p.Model, *caller.p.Model, "the two models");
    EXPECT_TRUE(threaded.p.Tracker.AtGround());
  }
}

TEST(PassthroughTest, ARefreshDrawsOurCellsGivesTheCursorBackAndAnUnchangedLineWritesNothing) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "fed on the thread" : "fed in the caller");
    Pass run(threaded);
    run.Child("\x1b[2J\x1b[5;10H\x1b[32mhello");
    run.Ours("TOLV", CellPos{0, 0}, 0x1e);
    std::string burst = run.Tick(0);
    ASSERT_FALSE(burst.empty());
    EXPECT_FALSE(run.p.Overlay.Pending());

    ScreenModel terminal(kRows, kCols);
    terminal.Feed(run.Out().data(), run.Out().size());
    EXPECT_EQ(Row(terminal, 0, 0, 4), "TOLV");
    EXPECT_EQ(Row(terminal, 4, 9, 5), "hello");
    int row = 0;
    int col = 0;
    terminal.Cursor(&row, &col);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 14);
    EXPECT_EQ(Pen(terminal.Pen()), Pen(run.p.Model->Pen()));  // the child's green again

    // The status line writes the same cells at every tick: nothing goes out.
    for (int64_t now = 100; now <= 500; now += 100) {
      run.Ours("TOLV", CellPos{0, 0}, 0x1e);
      EXPECT_EQ(run.Tick(now), "") << "tick at " << now;
    }

    // The child writes over them: the next tick draws them again.
    run.Child("\x1b[1;1HXX\x1b[5;15H");
    run.Ours("TOLV", CellPos{0, 0}, 0x1e);
    EXPECT_FALSE(run.Tick(600).empty());
    ScreenModel again(kRows, kCols);
    again.Feed(run.Out().data(), run.Out().size());
    EXPECT_EQ(Row(again, 0, 0, 4), "TOLV");
  }
}

TEST(PassthroughTest, ARefreshWaitsWhileTheTerminalTakesNoMore) {
  Pass run(false);
  run.Child("child");
  run.Ours("TOLV", CellPos{0, 0}, 0x1e);
  run.output.Queue = "waiting";  // the terminal did not take these yet
  EXPECT_EQ(run.Tick(0), "");
  EXPECT_TRUE(run.p.Overlay.Pending());
  EXPECT_TRUE(run.p.Schedule.Due());

  ASSERT_TRUE(SendQueuedOutput(&run.output));
  std::string burst;
  for (int64_t now = 1; now < 100 && burst.empty(); ++now) {
    if (passthrough::RefreshDue(run.p, now)) {
      size_t before = run.Out().size();
      passthrough::Refresh(&run.p, now);
      burst = run.Out().substr(before);
    }
  }
  EXPECT_FALSE(burst.empty());
  EXPECT_FALSE(run.p.Overlay.Pending());
  EXPECT_EQ(run.Out().substr(0, 12), "childwaiting");  // ours behind what waited
}

TEST(PassthroughTest, AResizeToANewSizeDropsTheNextTicksCellsAndTheSameSizeChangesNothing) {
  Pass run(true);
  run.Child("\x1b[3;3Hchild");
  run.Ours("TOLV", CellPos{0, 0}, 0x1e);
  passthrough::Resize(&run.p, kRows, kCols);
  EXPECT_TRUE(run.p.Overlay.Pending());
  EXPECT_EQ(Row(*run.p.Model, 2, 2, 5), "child");

  passthrough::Resize(&run.p, 10, 30);
  EXPECT_EQ(run.p.Model->Rows(), 10);
  EXPECT_EQ(run.p.Model->Cols(), 30);
  EXPECT_EQ(run.p.Overlay.Rows(), 10);
  EXPECT_EQ(run.p.Overlay.Cols(), 30);
  // The child repaints first: the cells written before the next tick are dropped.
  run.Ours("TOLV", CellPos{0, 0}, 0x1e);
  EXPECT_EQ(run.Tick(0), "");
  EXPECT_FALSE(run.p.Overlay.Pending());
  run.Ours("TOLV", CellPos{0, 0}, 0x1e);
  EXPECT_FALSE(run.Tick(100).empty());

  passthrough::Resize(&run.p, 0, 30);  // no size: nothing changes
  EXPECT_EQ(run.p.Model->Rows(), 10);
}

TEST(PassthroughTest, OurTitleGoesAfterAWholeSequenceAndAChildsTitleAfterOursDropsIt) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "fed on the thread" : "fed in the caller");
    Pass run(threaded);
    run.Child("\x1b]2;half");  // inside the child's title: ours must wait
    run.p.Title.Set("TOLV mail");
    run.p.TitlePending = true;
    size_t before = run.Out().size();
    passthrough::SendTitle(&run.p);
    EXPECT_EQ(run.Out().size(), before);
    EXPECT_TRUE(run.p.TitlePending);

    run.Child("\x07");  // the child's title ends, after ours was made: ours is stale
    passthrough::CatchUp(&run.p);
    EXPECT_FALSE(run.p.TitlePending);
    EXPECT_EQ(run.p.Title.Current(), "half");

    run.p.Title.Set("TOLV half");
    run.p.TitlePending = true;
    passthrough::SendTitle(&run.p);
    EXPECT_NE(run.Out().find("TOLV half", before), std::string::npos);
    EXPECT_FALSE(run.p.TitlePending);
  }
}

struct LeaveCase {
  const char* Name;
  const char* Child;
  bool Cut;
  bool Cancel;           // a CAN goes first
  const char* Contains;  // a mode turned off
};

const LeaveCase kLeaves[] = {
    {"at ground", "text", false, false, "\x1b[?25h"},
    {"inside a sequence", "\x1b[3", false, true, "\x1b[?25h"},
    {"inside a string", "\x1b]2;tit", false, true, "\x1b[?25h"},
    {"a cut queue", "text", true, true, "\x1b[?25h"},
    {"on the alternate screen", "\x1b[?1049hframe", false, false, "\x1b[?1049l"},
    {"bracketed paste on", "\x1b[?2004h", false, false, "\x1b[?2004l"},
};

class PassthroughLeaveTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(PassthroughLeaveTest, TheLeaveClosesAnOpenSequenceAndTurnsTheChildsModesOff) {
  const LeaveCase& c = GetParam();
  Pass run(true);
  run.Child(c.Child);
  std::string leave;
  passthrough::AppendLeaveBytes(&run.p, c.Cut, &leave);
  ASSERT_FALSE(leave.empty());
  EXPECT_EQ(leave[0] == '\x18', c.Cancel);
  EXPECT_NE(leave.find(c.Contains), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassthroughLeaveTest, ::testing::ValuesIn(kLeaves), CaseName());

TEST(PassthroughTest, TheRepaintAfterAStopShowsTheChildsScreenAgain) {
  Pass run(true);
  run.Child("\x1b[?1049h\x1b[2J\x1b[4;6H\x1b[1mframe\x1b[0m\x1b[8;2H");
  passthrough::CatchUp(&run.p);
  ScreenModel terminal(kRows, kCols);
  terminal.Feed(run.Out().data(), run.Out().size());
  const char shell[] = "\x1b[?1049l\x1b[2J\x1b[Hshell$ fg\r\n";  // the stop and the shell
  terminal.Feed(shell, sizeof shell - 1);
  size_t before = run.Out().size();
  passthrough::Repaint(&run.p);
  std::string paint = run.Out().substr(before);
  terminal.Feed(paint.data(), paint.size());
  ExpectSameScreen(terminal, *run.p.Model, "the repainted terminal");
}

}  // namespace
}  // namespace tolvane::posix
