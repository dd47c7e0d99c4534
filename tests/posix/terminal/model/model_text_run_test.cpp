// Text runs go into the model's cells at once, past libvterm's state (PutText). Each
// stream is fed to a model that does so and to one that writes every glyph through the state; the
// two must show the same cells, pens, cursor, marks of ours and pen to come, whatever the sets,
// modes, wraps and row sizes on the way, and however the stream is cut.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "platform/posix/terminal/screen_model.h"
#include "same_pen.h"

namespace tolvane::posix {
namespace {

struct TextCase {
  const char* Name;
  int Rows, Cols;
  std::string Stream;
};

std::string Letters(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += static_cast<char>('a' + k % 26);
  }
  return text;
}

const std::string kRun = Letters(40);    // longer than the least run that goes at once
const std::string kLong = Letters(203);  // across rows

// 20 Cyrillic letters (two bytes, one cell each), a blank, 20 CJK characters (three bytes, two
// cells each).
std::string Mixed() {
  std::string text;
  for (int k = 0; k < 20; ++k) {
    text += k % 2 == 0 ? "\xd0\xb4" : "\xd0\xbc";
  }
  text += ' ';
  for (int k = 0; k < 20; ++k) {
    text += k % 3 == 0 ? "\xe6\x97\xa5" : "\xe6\x9c\xac";
  }
  return text;
}

const std::string kMixed = Mixed();

// Every SGR parameter from 0 to 109, each before a letter, then some of them together.
std::string EverySgr() {
  std::string text;
  for (int p = 0; p < 110; ++p) {
    text += "\x1b[" + std::to_string(p) + "m" + static_cast<char>('a' + p % 26);
  }
  return text + "\x1b[1;4;31;42mX\x1b[22;24;39;49mY\x1b[7;95;103mZ\x1b[mW";
}

// Log lines as a program writes them: colored fields, longer than the row, so that they wrap.
std::string LogLines(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += "\x1b[2m12:00:0" + std::to_string(k % 10) + "\x1b[0m \x1b[1;31mERROR\x1b[0m request " +
            std::to_string(k) + " " + Letters(40 + k % 30) + "\r\n";
  }
  return text;
}

const TextCase kCases[] = {
    {"a run in the middle of a row", 5, 80, "\x1b[2;10H" + kRun},
    {"a run across rows, scrolling", 3, 80, kLong + kLong + "\r\n" + kLong},
    {"a run that ends on the last column, then more", 4, 40,
     "\x1b[1;1H" + Letters(40) + Letters(20)},
    {"a run from a pending wrap", 4, 40, "\x1b[1;40Hx" + kRun},
    {"a run from the last column without autowrap", 4, 40, "\x1b[?7l\x1b[1;30H" + kLong},
    {"a run inside a scroll region", 6, 30, "\x1b[2;4r\x1b[4;1H" + kLong + kLong},
    {"line drawing in G0", 3, 80, "\x1b(0" + kRun + "\x1b(B" + kRun},
    {"line drawing in G1 behind SO, ASCII again behind SI", 3, 80,
     "\x1b)0\x0e" + kRun + "\x0f" + kRun},
    {"line drawing in G2 and G3 behind LS2 and LS3", 3, 80,
     "\x1b*0\x1bn" + kRun + "\x1b+0\x1bo" + kRun + "\x0f" + kRun},
    {"a single shift before a run", 3, 80, "\x1b*0\x1bN" + kRun},
    {"a set that the library does not know", 3, 80, "\x1b(0\x1b(Z" + kRun + "\x1b(%5" + kRun},
    {"a 96-character set in G1", 3, 80, "\x1b-A\x0e" + kRun},
    {"DECRC does not bring back the set saved", 3, 80,
     "\x1b(0\x1b"
     "7\x1b(B\x1b"
     "8" +
         kRun + "\x1b(B\x1b" + "7\x1b(0\x1b" + "8" + kRun},
    {"DECSTR leaves the sets and the shift", 3, 80, "\x1b)0\x0e\x1b[!p" + kRun},
    {"RIS makes every set ASCII", 3, 80,
     "\x1b)0\x0e\x1b(0\x1b"
     "c" +
         kRun},
    {"insert mode", 3, 80, "xxxxxxxx\r\x1b[4h" + kRun},
    {"insert mode as the first of two modes only", 3, 80,
     "xxxxxxxx\r\x1b[20;4h" + kRun + "\r\x1b[4;20h" + kRun},
    {"insert mode through DECSTR, then reset", 3, 80,
     "xxxxxxxx\r\x1b[4h\x1b[!p" + kRun + "\r\x1b[4;20l" + kRun},
    {"insert mode as a sub-parameter", 3, 80, "xxxxxxxx\r\x1b[4:1h" + kRun},
    {"protected characters, then a selective erase", 3, 80,
     "\x1b[1\"q" + kRun + "\x1b[0\"q" + kRun + "\x1b[1;1H\x1b[?2K"},
    {"colors and attributes", 3, 80,
     "\x1b[1;3;4;31;42m" + kRun + "\x1b[38;2;1;2;3;48;5;200m" + kRun + "\x1b[0m" + kRun},
    {"a row of double width", 4, 80, "\x1b[2;1H\x1b#6" + kLong + "\r\n" + kRun},
    {"rows of double height", 4, 80, "\x1b#3" + kLong + "\r\n\x1b#4" + kLong},
    {"a combining mark behind a run", 3, 80, kRun + "\xcc\x81" + kRun + "\xcc\x81"},
    {"REP behind a run", 3, 80, kRun + "\x1b[30b" + kRun + "\x1b[500b"},
    {"a cut UTF-8 character before a run", 3, 80, "\xe6\x97" + kRun},
    {"a run over wide characters", 3, 80,
     "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\r x" + kRun},
    {"origin mode and a region", 6, 40, "\x1b[2;5r\x1b[?6h\x1b[3;1H" + kLong},
    {"origin mode, the cursor restored above the region", 8, 60,
     "\x1b[?6h\x1b[5r\x1b"
     "8" +
         kRun +
         "\x1b[?1;6h\x1b[1;3r\x1b[?6:1h\x1b"
         "8" +
         kRun +
         "\x1b[?6l\x1b"
         "8" +
         kRun},
    {"the alternate screen", 4, 40, kRun + "\x1b[?1049h" + kLong + "\x1b[?1049l" + kRun},
    {"Cyrillic and CJK text across rows", 4, 80, kMixed + kMixed + kMixed + "\r\n" + kMixed},
    {"wide characters that reach the last column", 4, 41, kMixed + kMixed + kMixed},
    {"wide characters on an odd column", 4, 40, "x" + kMixed + "y" + kMixed},
    {"a wide character on the last two columns, then ASCII", 3, 80,
     Letters(78) + "\xe6\x97\xa5" + kRun + "\r" + Letters(77) + "\xe6\x97\xa5" + kRun},
    {"a Cyrillic letter on the last column, then ASCII", 3, 80,
     Letters(79) + "\xd0\xb4" + kRun + "\r" + Letters(78) + "\xd0\xb4" + kRun},
    {"combining marks inside a run", 3, 80,
     kRun + "e\xcc\x81" + kRun + "\xe6\x97\xa5\xcc\x81\xcc\x82" + kMixed + "\xd0\xb4\xcc\x81" +
         kRun},
    {"a mark behind a run that ends a line", 3, 80, kRun + "\xcc\x81\r\n" + kMixed + "\xcc\x81"},
    {"characters of no width or of another kind", 3, 80,
     kRun + "\xe2\x80\x8b" + kRun + "\xe1\x85\xa0" + kRun + "\xef\xbb\xbf" + kMixed +
         "\xe2\x80\x8d" + kRun},
    {"four-byte characters", 3, 30,
     kRun + "\xf0\x9f\x98\x80\xf0\x9f\x98\x81\xf0\x90\x80\x80" + kRun + kMixed},
    {"UTF-8 text in line drawing and in insert mode", 3, 80,
     "\x1b(0" + kMixed + "\x1b(B\r\x1b[4h" + kMixed + "\x1b[4l" + kMixed},
    {"UTF-8 text without autowrap", 3, 30, "\x1b[?7l" + kMixed + kMixed},
    {"UTF-8 text on a row of double width", 3, 80, "\x1b#6" + kMixed + kMixed},
    {"one column", 3, 1, kLong},
    {"two columns", 3, 2, kLong + "\x1b[?7l" + kLong + kMixed},
    {"three columns", 3, 3, kLong + kMixed},
    {"four columns", 3, 4, kMixed + "ab" + kMixed},
    {"one row", 1, 30, kLong},
    {"every SGR parameter", 3, 80, EverySgr()},
    {"SGR, DECSC, another pen, DECRC", 3, 80,
     "\x1b[1;31;44mx\x1b"
     "7\x1b[0;32my\x1b"
     "8z\x1b[4;93mv\x1b[?1049h\x1b[0mw\x1b[?1049lu"},
    {"SGR that libvterm carries out between ours", 3, 80,
     "\x1b[1m\x1b[38;5;100mX\x1b[4mY\x1b[48;2;1;2;3mZ\x1b[4:3mV\x1b[;1mW\x1b[0m" + kRun},
    {"CUP in every form", 4, 10,
     "\x1b[HA\x1b[0;0HB\x1b[3;5HC\x1b[99;99HD\x1b[;3HE\x1b[2HF\x1b[3;4;5HG\x1b[4;10HH"},
    {"a wrap pending over SGR, ended by a CUP to the same cell", 3, 40,
     Letters(40) + "\x1b[1mX\x1b[1;40HY\x1b[1;40HZ\x1b[3;40HQ\r\nR"},
    {"a line feed at the bottom with a wrap pending", 3, 40,
     "\x1b[3;1H" + Letters(40) + "\nX" + Letters(45) + "\r\n"},
    {"a tab on a row of double height", 6, 6, "\x1b#3\tcoustu"},
    {"a wrap pending on a row of double width, made single", 2, 4, "?\x1b#62\x1b#5C\x1b[m"},
    // libvterm 0.1.4 joins a mark to the ASCII letter on the last column before it only where it
    // read the letter behind a UTF-8 character, in one call.
    {"marks behind letters on one column", 2, 1,
     "\x1b(Ba1\xdc\x8f"
     "b\xdc\x8f"
     "k\r\na1\xcc\x81"
     "b\xcc\x81"
     "k"},
    {"a mark behind a letter on the last column, behind UTF-8 text", 3, 3,
     "x\xd0\xb4"
     "1\xcc\x81"
     "yz\r\nx\xd0\xb4"
     "1\xdc\x8f"
     "yz"},
    // After ESC ( B it reads the ASCII that begins a run apart from the rest: the mark joins the
    // letter only where the run began above ASCII (the model's text then goes on from there).
    {"the same with ASCII designated, behind a wide character", 3, 6,
     "\x1b(B\x1b[1;4H\xe6\x97\xa5"
     "b\xdc\x8f"
     "z\r\n\x1b(Bx\xd0\xb4"
     "yb\xcc\x81"
     "z"},
    {"log lines that wrap and scroll", 5, 80, LogLines(12)},
    {"newline mode", 4, 40, "\x1b[20h" + kRun + "\n" + kRun + "\x1b[20l\n" + kRun},
    {"a scroll region, then lines", 6, 30, "\x1b[2;4r\x1b[4;1Habc\r\ndef\r\n" + kLong + "\n\n"},
    {"autowrap off, then text to the last column", 3, 30,
     "\x1b[?7l\x1b[1;25Habcdefghij\r\n\x1b[?7h\x1b[2;25Habcdefghij"},
    {"protected characters, then text and a selective erase", 3, 40,
     "\x1b[1\"qab\x1b[0\"qcd" + kRun + "\x1b[1;1H\x1b[?2K"},
};

// Streams in the writes that the kernel might cut them into: a write that begins with a
// combining mark, a single shift at a write's end, a resize between writes.
struct PiecesCase {
  const char* Name;
  int Rows, Cols;
  std::vector<std::string> Pieces;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.Name; }

const std::string kAcute = "\xcc\x81";

const PiecesCase kPieces[] = {
    {"a mark behind our text and an SGR", 3, 80, {kRun + "\x1b[1m", kAcute + "x"}},
    {"a mark behind our text and a CR", 3, 80, {kRun + "\r", kAcute + "x"}},
    {"a mark behind our text, a line feed and a CUP",
     3,
     80,
     {kRun + "\n\x1b[1;41H", kAcute + kRun}},
    {"a mark behind our text on the last column", 3, 40, {Letters(40) + "\x1b[m", kAcute + "x"}},
    {"a mark behind our text, then a set designated",
     3,
     80,
     {kRun + "\x1b[m", "\x1b(0", kAcute + "q"}},
    {"a mark behind our UTF-8 text", 3, 80, {kMixed + "\x1b[m", kAcute + kMixed}},
    {"a mark behind our text that scrolled", 2, 80, {kRun + "\n\x1b[2;41H", kAcute + kRun}},
    {"a single shift at a write's end", 3, 80, {"\x1b*0\x1bN", kRun, "\x1bN", "q" + kRun}},
    {"a single shift, then a write without text", 3, 80, {"\x1b*0\x1bN", "\x1b[K", "q" + kRun}},
    {"a resize behind our text", 3, 80, {kRun + "\x1b[m", "", kAcute + kRun}},
    // (See "the same with ASCII designated, behind a wide character".)
    {"a mark behind a letter on the last column, behind a wrap after UTF-8 text",
     4,
     9,
     {"\x1b(B",
      "Q\xc3\xa9"
      "abcdefghijklmnow\xcc\x88\r"}},
};

class TextPieces : public ::testing::TestWithParam<PiecesCase> {};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.Name; }

class TextRun : public ::testing::TestWithParam<TextCase> {};

void ExpectSame(const ScreenModel& atOnce, const ScreenModel& glyphs, const std::string& where) {
  for (int row = 0; row < atOnce.Rows(); ++row) {
    for (int col = 0; col < atOnce.Cols(); ++col) {
      ModelCell a{};
      ModelCell b{};
      ASSERT_TRUE(atOnce.Cell(row, col, &a));
      ASSERT_TRUE(glyphs.Cell(row, col, &b));
      std::string at = where + " at row " + std::to_string(row) + " col " + std::to_string(col);
      for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(a.Chars[k], b.Chars[k]) << at;
      }
      ASSERT_EQ(a.Width, b.Width) << at;
      ASSERT_TRUE(SamePen(a.Pen, b.Pen)) << at;
      ASSERT_EQ(atOnce.Ghosts().At(row, col), glyphs.Ghosts().At(row, col)) << at;
    }
  }
  int rowA = 0;
  int colA = 0;
  int rowB = 0;
  int colB = 0;
  atOnce.Cursor(&rowA, &colA);
  glyphs.Cursor(&rowB, &colB);
  EXPECT_EQ(rowA, rowB) << where;
  EXPECT_EQ(colA, colB) << where;
  EXPECT_TRUE(SamePen(atOnce.Pen(), glyphs.Pen())) << where;
}

// Our cells on every row, so that the model's writes must clear the marks they cover.
void MarkEveryCell(ScreenModel* model) {
  for (int row = 0; row < model->Rows(); ++row) {
    for (int col = 0; col < model->Cols(); ++col) {
      model->Ghosts().Set(row, col, GhostMap::kDrawn);
    }
  }
}

// A model that puts text itself and one that writes every glyph through the state, fed the same
// writes (an empty one stands for a resize), with or without our marks on every cell, must show
// the same.
void ExpectWritesShowTheSame(int rows, int cols, const std::vector<std::string>& writes,
                             const std::string& where) {
  for (bool marked : {false, true}) {
    ScreenModel atOnce(rows, cols);
    ScreenModel glyphs(rows, cols);
    glyphs.SetTextAtOnce(false);
    if (marked) {
      MarkEveryCell(&atOnce);
      MarkEveryCell(&glyphs);
    }
    for (const std::string& piece : writes) {
      for (ScreenModel* model : {&atOnce, &glyphs}) {
        if (piece.empty()) {
          model->Resize(rows + 1, cols - 1);
        } else {
          model->Feed(piece.data(), piece.size());
        }
      }
    }
    ExpectSame(atOnce, glyphs, where + (marked ? ", marked" : ", unmarked"));
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

TEST_P(TextRun, ShowsWhatGlyphByGlyphShows) {
  const TextCase& c = GetParam();
  const std::string& s = c.Stream;
  // Whole, and in two writes cut inside the first run.
  for (size_t cut : {s.size(), s.size() / 3, s.size() / 2 + 1}) {
    std::vector<std::string> writes{s.substr(0, cut)};
    if (cut < s.size()) {
      writes.push_back(s.substr(cut));
    }
    ExpectWritesShowTheSame(c.Rows, c.Cols, writes, "cut at " + std::to_string(cut));
    if (HasFatalFailure()) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TextRun, ::testing::ValuesIn(kCases), CaseName());

TEST_P(TextPieces, ShowsWhatGlyphByGlyphShows) {
  const PiecesCase& c = GetParam();
  ExpectWritesShowTheSame(c.Rows, c.Cols, c.Pieces, "in its writes");
}

INSTANTIATE_TEST_SUITE_P(Table, TextPieces, ::testing::ValuesIn(kPieces), CaseName());

// The run's characters are in their cells, in the pen of the moment (a check that the path
// at once writes what it is given, apart from the comparison above).
TEST(TextRunCells, TheCharactersLandWhereTheCursorWas) {
  ScreenModel model(3, 80);
  std::string stream = "\x1b[2;5H\x1b[33m" + kRun;
  model.Feed(stream.data(), stream.size());
  for (size_t k = 0; k < kRun.size(); ++k) {
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(1, 4 + static_cast<int>(k), &cell));
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>(kRun[k])) << k;
    EXPECT_EQ(cell.Pen.Foreground.Kind, ColorKind::kIndexed) << k;
    EXPECT_EQ(cell.Pen.Foreground.Index, 3) << k;
  }
  int row = 0;
  int col = 0;
  model.Cursor(&row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 4 + static_cast<int>(kRun.size()));
}

}  // namespace
}  // namespace tolvane::posix

namespace tolvane::posix {
namespace {

// A combining mark behind the character on the last column joins it, as when the whole stream
// went to libvterm in one write (it joins a mark that begins a write only where its cursor moved
// on): however the runs around it are cut into parts.
TEST(TextRunCells, AMarkJoinsTheCharacterOnTheLastColumn) {
  const std::string acute = "\xcc\x81";
  const struct {
    const char* Name;
    std::string Stream;
    uint32_t Base;
  } cases[] = {
      {"a run that ends on the last column", Letters(79) + "e" + acute + Letters(20), 'e'},
      {"a wide character there", Letters(78) + "\xe6\x97\xa5" + acute + Letters(20), 0x65e5},
      {"a Cyrillic letter there", Letters(79) + "\xd0\xb4" + acute + Letters(20), 0x434},
      {"two marks", Letters(79) + "e" + acute + "\xcc\x82" + Letters(20), 'e'},
      {"the run's last character", Letters(79) + "e" + acute + "\r\n", 'e'},
  };
  for (const auto& c : cases) {
    for (bool atOnce : {true, false}) {
      ScreenModel model(3, 80);
      model.SetTextAtOnce(atOnce);
      model.Feed(c.Stream.data(), c.Stream.size());
      ModelCell cell{};
      int col = c.Base == 0x65e5 ? 78 : 79;
      ASSERT_TRUE(model.Cell(0, col, &cell));
      EXPECT_EQ(cell.Chars[0], c.Base) << c.Name;
      EXPECT_EQ(cell.Chars[1], 0x301u) << c.Name << (atOnce ? "" : ", glyph by glyph");
    }
  }
}

}  // namespace
}  // namespace tolvane::posix
