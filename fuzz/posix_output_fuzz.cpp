// The POSIX output path: any byte stream from the child, cut into any chunks, relayed to the
// terminal through the program's own relay steps (the stream tracker, the libvterm model, the
// refresh schedule, the overlay and the refresh bytes), with the status line and the title drawn
// between chunks by the core from any settings text, the title also sent between refreshes as the
// relay sends it, and the window resized at any point.
//
// What reaches the terminal is fed to a second tracker and a second libvterm screen, standing in
// for the real terminal. Invariants:
//   - the relayed bytes, taken together, are exactly the bytes the child wrote; when nothing of
//     ours was drawn (no place found, no caption, or no terminal), the output is exactly them;
//   - every burst of ours starts where the terminal's parser is in its ground state;
//   - every burst consists only of the sequences the overlay uses, and its text (place names,
//     margins, divider, caption, repaired cells) holds no control character in any form: no
//     settings byte reaches the terminal as a control;
//   - after a burst the terminal's parser is in its ground state, its modes and character sets
//     are the child's, its cursor is the child's, and every cell that is not one of ours shows
//     what the child's model shows (ghosts repaired). Three known costs of drawing in passthrough
//     end the comparison of cursors and cells for the rest of an input: a restore of the child's
//     that brings back the cursor our drawing saved, a burst behind a UTF-8 character that the
//     child cut off, which libvterm shows as U+FFFD in front of our first glyph, and a combining
//     mark or a REP that the child writes behind a drawing that could not print the child's last
//     character again (libvterm joins a mark to, and repeats, only the character written last).
//
// Input: seven lines, then the stream.
//   line 1: rows (1-250) cols (1-250) codepage utf8 drawing DispHdrNodeX XCenter CenterMode
//   CaptionMode Color
//           MarginLColor MarginRColor (numbers; missing ones take defaults)
//   lines 2-7: MarginL, MarginR, Divider, Caption, the place of 1:23/45 (row 2), the place of
//           2:5/6 (row 3); each any bytes, as a settings value
//   the stream: the child's bytes; 0xFF 0xFF is a 0xFF byte, 0xFF 'T' n lets n milliseconds pass,
//           0xFF 'W' r c resizes the window to r rows and c columns, any other 0xFF ends a chunk.
//   Each chunk lets 7 ms pass. Before the stream the child writes the two addresses at column
//   DispHdrNodeX of rows 2 and 3.
//
// The relay's per-chunk, per-tick and resize steps are the passthrough's (passthrough.h), whose
// record this target links and drives as the program does; the terminal's output
// (terminal_output.cpp) is this file's own, to capture the bytes.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "config/settings.h"
#include "display/console_screen.h"
#include "display/node_capture.h"
#include "display/status_line.h"
#include "display/title_caption.h"
#include "fuzz_input.h"
#include "platform/portable/codepage.h"
#include "platform/posix/passthrough.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/glyph_probe.h"
#include "platform/posix/terminal/overlay_render.h"
#include "scratch_directory.h"

namespace tolvane::posix {

namespace {

// Who is writing to standard output.
enum class Writer { kRelay, kRefresh, kOther };

// How libvterm (0.1.4) decodes text, as far as a UTF-8 character cut off by a control or an
// escape sequence goes: it keeps such a character pending and shows U+FFFD for it in front of the
// next byte that reaches the same decoder, wherever the cursor is then. There are five decoders,
// each with a state of its own: one per set G0 to G3 while no designation has replaced it since
// the last RIS (RIS starts them afresh), and one for text runs that begin above 0x7F (which not
// even RIS resets). A text run (the bytes of one write between two controls or sequences) that
// begins with an ASCII byte goes through the set in GL: all of it, when that set is still a
// decoder; else through the set's table up to its first byte above 0x7F, and the rest of the run
// through the decoder of such runs. GL follows SI, SO, LS2 and LS3, and unlike on a DEC terminal
// DECRC does not bring it back. Found out by feeding libvterm byte strings.
constexpr int kAboveAscii = 4;  // the decoder of runs that begin above 0x7F
constexpr int kTable = 5;       // a designated set's table
constexpr int kNoRun = -1;

struct StandInText {
  StreamTracker tracker;  // fed byte by byte, to see which bytes are text
  std::string sequence;   // the escape sequence being read (up to 64 bytes of it)
  bool inSequence = false;
  uint8_t pending[5] = {};  // continuation bytes that each decoder waits for
  bool designated[4] = {};  // G0 to G3 replaced by a designation that libvterm knows
  uint8_t gl = 0;           // the set in GL, as libvterm keeps it
  int run = kNoRun;         // the decoder of the text run being read
  uint64_t textBytes = 0;   // bytes read as text so far
  uint64_t glyphs = 0;      // characters that text completed so far (U+FFFD included)
  bool leadHeld = false;    // a C2 lead that the screen model holds for the next write (Feed)
  uint32_t saves = 0;       // the tracker's counts of saves and restores, as last seen
  uint32_t restores = 0;
  uint64_t firstRepeatAt = UINT64_MAX;  // glyphs at the first REP of the child's since reset
  uint8_t before[2] = {};               // the two text bytes before the one being read
};

struct Harness {
  TerminalOutput out;  // the passthrough's output, captured below
  Writer writer = Writer::kOther;
  std::string childBytes;  // everything the child wrote
  std::string relayed;     // what the relay wrote
  std::string output;      // everything written
  StreamTracker terminalTracker;
  std::unique_ptr<ScreenModel> terminal;  // the real terminal's screen, as libvterm shows it
  bool anyOverlay = false;                // the core wrote cells or a title at some tick
  bool slotClobbered = false;             // the child's saved cursor was overwritten by design
  bool danglingUtf8 = false;              // the terminal holds a cut UTF-8 character (below)
  bool parsersDiffer = false;             // the child wrote a sequence libvterm reads otherwise
  bool slotOurs = false;                  // the terminal's saved cursor is the last burst's
  bool trackerSlotClobbered = false;      // the same two as the tracker reads the stream (below)
  bool trackerSlotOurs = false;
  bool originSet = false;              // the child set origin mode (DECOM) at some point
  bool shiftSet = false;               // the child shifted GL or designated G0 at some point
  bool childWroteSinceCompare = true;  // cells are compared after a burst when the child wrote
  StandInText childText;               // libvterm's decoding of the child's bytes (above)
  bool oursWrittenLast = false;        // the terminal's last character is a glyph of ours
  bool markMisjoined = false;          // a combining mark of the child's met a glyph of ours
  bool widePainted = false;            // a burst of ours wrote a wide character (SameBlank)
  bool repeatMisplaced = false;        // a REP of the child's repeated a glyph of ours
  bool wrapDropped = false;            // a drawing's DECRC may have dropped a pending wrap
  int ptyMaster = -1;                  // the "real terminal" whose size the session reads
  int ptySlave = -1;
  bool trace = false;      // TOLVANE_FUZZ_TRACE set: every burst is printed
  bool titleOnly = false;  // the burst being checked is a title sent between refreshes
};

Harness harness;
uint64_t cutCharacterBursts = 0;  // bursts behind a cut character (reported at exit)

void ReportAtExit() {
  if (cutCharacterBursts > 0) {
    std::fprintf(stderr, "bursts behind a cut UTF-8 character: %llu\n",
                 static_cast<unsigned long long>(cutCharacterBursts));
  }
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

void WriteOutput(TerminalOutput* /*output*/, const char* bytes, size_t length) {
  harness.output.append(bytes, length);
  if (harness.writer == Writer::kRelay) {
    harness.relayed.append(bytes, length);
  }
}

// The captured output takes every byte at once: nothing ever waits in the queue.
bool SendQueuedOutput(TerminalOutput* output) {
  output->Queue.clear();
  return true;
}

void FlushOutput(TerminalOutput* /*output*/) {}

bool FlushOutputFor(TerminalOutput* output, int64_t /*milliseconds*/) {
  return SendQueuedOutput(output);
}

namespace {

// ---- The grammar of a burst of ours ----

// Reads a text character at p: printable, never a control in any form (C0, DEL, C1).
bool PrintableAt(const std::string& s, size_t* p, bool utf8) {
  auto c = static_cast<unsigned char>(s[*p]);
  if (c < 0x80) {
    if (c < 0x20 || c == 0x7f) {
      return false;
    }
    ++*p;
    return true;
  }
  if (!utf8) {
    return false;
  }
  uint32_t codePoint = 0;
  uint32_t n =
      codepage::DecodeUtf8(s.data() + *p, static_cast<uint32_t>(s.size() - *p), &codePoint);
  if (codePoint == codepage::kInvalidCodePoint || (codePoint >= 0x80 && codePoint < 0xa0)) {
    return false;
  }
  *p += n;
  return true;
}

bool Consume(const std::string& s, size_t* p, const char* literal) {
  size_t n = std::strlen(literal);
  if (s.compare(*p, n, literal) == 0) {
    *p += n;
    return true;
  }
  return false;
}

// CSI with parameters of digits and ';' only, ended by final.
bool ConsumeCsi(const std::string& s, size_t* p, char final) {
  size_t q = *p;
  if (!Consume(s, &q, "\x1b[")) {
    return false;
  }
  while (q < s.size() && ((s[q] >= '0' && s[q] <= '9') || s[q] == ';')) {
    ++q;
  }
  if (q < s.size() && s[q] == final) {
    *p = q + 1;
    return true;
  }
  return false;
}

// Our drawing from p on: the child's modes taken off, our runs, the child's modes put back.
// Returns where it ends.
size_t ConsumeDrawing(const std::string& b, size_t p, bool utf8) {
  for (;;) {
    if (Consume(b, &p, "\x1b[4l") || Consume(b, &p, "\x1b[4h") || Consume(b, &p, "\x1b[?6l") ||
        Consume(b, &p, "\x1b[?6h") || Consume(b, &p, "\x0f") || Consume(b, &p, "\x0e") ||
        Consume(b, &p, "\x1bn") || Consume(b, &p, "\x1bo") || ConsumeCsi(b, &p, 'H') ||
        ConsumeCsi(b, &p, 'm')) {
      continue;
    }
    if (Consume(b, &p, "\x1b(")) {
      size_t start = p;
      while (p < b.size() && b[p] >= 0x20 && b[p] < 0x30) {
        ++p;
      }
      Check(p < b.size() && b[p] >= 0x30 && b[p] < 0x7f && p - start < 3, "a G0 designation");
      ++p;
      continue;
    }
    if (p < b.size() && b[p] != '\x1b' && PrintableAt(b, &p, utf8)) {
      continue;
    }
    return p;
  }
}

// Checks a burst against the sequences the overlay uses, in their order. wrap: the child's last
// glyph, which a drawing may print again after the restore; restore: while the child holds a
// saved cursor, the pen and cursor move that give the child's state back instead of DECRC
// (empty otherwise: the drawing saves and restores the cursor). True when the burst drew and
// did not print that glyph again: the character written last is then one of ours. drew: the
// burst drew cells.
bool CheckBurst(const std::string& b, bool utf8, const PendingWrap& wrap,
                const std::string& restore, bool* drew) {
  size_t p = 0;
  bool oursLast = false;
  bool keepSlot = !restore.empty();
  bool drawing = Consume(b, &p, "\x1b[?2026h");
  drawing = Consume(b, &p, "\x1b[?25l") || drawing;
  if (!keepSlot) {
    drawing = Consume(b, &p,
                      "\x1b"
                      "7") ||
              drawing;
  } else {
    drawing = drawing || b.rfind(restore) != std::string::npos;
  }
  *drew = drawing;
  if (drawing && !keepSlot) {
    Check(b.compare(p - 2, 2,
                    "\x1b"
                    "7") == 0,
          "a drawing begins with DECSC");
    p = ConsumeDrawing(b, p, utf8);
    Check(Consume(b, &p,
                  "\x1b"
                  "8"),
          "a drawing ends with DECRC");
  } else if (drawing) {
    Check(b.find("\x1b"
                 "7") == std::string::npos,
          "a drawing leaves the saved cursor that the child holds alone");
    size_t at = b.rfind(restore);
    Check(at != std::string::npos && at >= p, "a drawing ends with the child's pen and cursor");
    Check(ConsumeDrawing(b.substr(0, at), p, utf8) == at, "a drawing holds only our runs");
    p = at + restore.size();
  }
  if (drawing) {
    if (ConsumeCsi(b, &p, 'H')) {
      Check(wrap.Set && b.compare(p, wrap.Length, wrap.Bytes, wrap.Length) == 0,
            "after the restore only the child's own last glyph is printed again");
      p += wrap.Length;
    } else if (Consume(b, &p, "\x1b[D")) {
      Check(wrap.Glyph && b.compare(p, wrap.Length, wrap.Bytes, wrap.Length) == 0,
            "after the restore only the child's own last glyph is printed again");
      p += wrap.Length;
      Consume(b, &p, "\x1b[4h");
    } else {
      oursLast = true;
    }
    Consume(b, &p, "\x1b[?25h");
    Consume(b, &p, "\x1b[?2026l");
  }
  if (Consume(b, &p, "\x1b]2;")) {
    while (p < b.size() && b[p] != '\x07') {
      Check(PrintableAt(b, &p, utf8), "the title holds no control character");
    }
    Check(Consume(b, &p, "\x07"), "the title ends with BEL");
  }
  Check(p == b.size(), "a burst holds nothing but the overlay's sequences");
  return oursLast;
}

// ---- The terminal after a burst ----

// The checks run thousands of times per input: no coverage feedback from them.
#define TOLVANE_NO_COVERAGE __attribute__((no_sanitize("coverage")))

TOLVANE_NO_COVERAGE bool SameColor(const CellColor& a, const CellColor& b) {
  if (a.Kind != b.Kind) {
    return false;
  }
  if (a.Kind == ColorKind::kIndexed) {
    return a.Index == b.Index;
  }
  if (a.Kind == ColorKind::kRgb) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
  }
  return true;
}

// A combining mark as libvterm takes one: it joins the character written just before it. Asked
// of libvterm itself.
GlyphProbe& Glyphs() {
  static GlyphProbe probe;
  return probe;
}

bool IsMark(uint32_t cp) { return Glyphs().IsMark(cp); }

// The model's cell a, as the terminal's cell b shows it.
TOLVANE_NO_COVERAGE bool SameCell(ModelCell a, ModelCell b) {
  for (ModelCell* cell : {&a, &b}) {
    if (cell->Chars[0] == 0) {
      cell->Chars[0] = ' ';  // an erased cell and a blank look alike
    }
    // libvterm 0.1.4 can put a code point past U+10FFFF, different at each run, in a cell (a
    // lead byte, then FF bytes, then ASCII); the program shows it as U+FFFD. The right half of a
    // wide character (0xFFFFFFFF) stays as it is.
    for (uint32_t& cp : cell->Chars) {
      cp = cp > 0x10FFFF && cp != 0xFFFFFFFF ? 0xFFFD : cp;
    }
  }
  if (a.Width != b.Width || std::memcmp(a.Chars, b.Chars, sizeof a.Chars) != 0) {
    return false;
  }
  // The right half of a wide character shows in the pen of its left half; libvterm keeps there
  // the pen of whatever the cell held before, which no terminal shows.
  if (a.Width == 0) {
    return true;
  }
  const CellPen& p = a.Pen;
  const CellPen& q = b.Pen;
  return p.Bold == q.Bold && p.Underline == q.Underline && p.Italic == q.Italic &&
         p.Blink == q.Blink && p.Reverse == q.Reverse && p.Strike == q.Strike &&
         SameColor(p.Foreground, q.Foreground) && SameColor(p.Background, q.Background);
}

// libvterm keeps the pen that the right half of a wide character had before (above, SameCell);
// when a narrow character then takes the left half, that half becomes a blank cell in the old pen.
// After a burst of ours wrote a wide character, the old pen can be ours, and blank cells are
// compared by their characters alone.
TOLVANE_NO_COVERAGE bool SameBlank(const ModelCell& a, const ModelCell& b) {
  auto blank = [](const ModelCell& cell) {
    return cell.Width == 1 && (cell.Chars[0] == 0 || (cell.Chars[0] == ' ' && cell.Chars[1] == 0));
  };
  return harness.widePainted && blank(a) && blank(b);
}

// True when the bytes hold a wide character in UTF-8.
bool HoldsWideCharacter(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0xe0 && c < 0xf8) {
      uint32_t cp = 0;
      uint32_t n =
          codepage::DecodeUtf8(bytes.data() + i, static_cast<uint32_t>(bytes.size() - i), &cp);
      if (Glyphs().IsWide(cp)) {
        return true;
      }
      i += n > 0 ? n - 1 : 0;
    }
  }
  return false;
}

TOLVANE_NO_COVERAGE void CheckTerminalAfterBurst(const Passthrough& s) {
  const StreamTracker& t = harness.terminalTracker;
  Check(t.AtGround(), "a burst leaves the terminal's parser in its ground state");
  const StreamModes& mine = t.Modes();
  const StreamModes& child = s.Tracker.Modes();
  Check(mine.Insert == child.Insert && mine.AutoWrap == child.AutoWrap &&
            mine.CursorVisible == child.CursorVisible && mine.AltScreen == child.AltScreen &&
            mine.SyncUpdate == child.SyncUpdate &&
            mine.LeftRightMargins == child.LeftRightMargins &&
            mine.HyperlinkOpen == child.HyperlinkOpen && mine.ScrollTop == child.ScrollTop,
        "a burst gives the child's modes back");
  // What DECRC restores (origin mode, G0, the shift) comes from our save once a restore of the
  // child's brought our saved cursor back (the known cost below).
  if (!harness.trackerSlotClobbered) {
    Check(mine.Origin == child.Origin && mine.Shift == child.Shift &&
              std::strcmp(mine.G0, child.G0) == 0,
          "a burst gives the child's saved modes back");
  }
  if (!child.SavedCursorOpen) {
    Check(!mine.SavedCursorOpen, "a burst closes its own saved cursor");
  }
  if (harness.slotClobbered || harness.trackerSlotClobbered || harness.danglingUtf8 ||
      harness.parsersDiffer || harness.markMisjoined || harness.repeatMisplaced ||
      harness.wrapDropped || !s.Utf8Terminal) {
    return;  // the second screen is a UTF-8 libvterm: it cannot stand in for other terminals
  }
  const ScreenModel& model = *s.Model;
  const ScreenModel& terminal = *harness.terminal;
  Check(model.Rows() == terminal.Rows() && model.Cols() == terminal.Cols(), "sizes agree");
  int row = 0;
  int col = 0;
  int termRow = 0;
  int termCol = 0;
  model.Cursor(&row, &col);
  terminal.Cursor(&termRow, &termCol);
  if (row != termRow || col != termCol) {
    std::fprintf(stderr, "cursor: model %d,%d, terminal %d,%d\n", row, col, termRow, termCol);
  }
  Check(row == termRow && col == termCol, "a burst gives the child's cursor back");
  Check(model.AltScreen() == terminal.AltScreen(), "the same screen is shown");
  if (harness.titleOnly) {
    return;  // a title between refreshes repairs no ghost: the cells wait for the next refresh
  }
  if (!harness.childWroteSinceCompare) {
    return;  // a burst repeated over an unchanged screen; the last comparison holds
  }
  harness.childWroteSinceCompare = false;
  for (int r = 0; r < model.Rows(); ++r) {
    // A row of double width shows only its first half; the cells past it (a copy of ours among
    // them, repaired once the row is single again) are on no terminal's screen.
    for (int c = 0; c < model.RowWidth(r); ++c) {
      if (model.Ghosts().At(r, c) == GhostMap::kDrawn) {
        continue;
      }
      ModelCell a{};
      ModelCell b{};
      model.Cell(r, c, &a);
      terminal.Cell(r, c, &b);
      if (!SameCell(a, b) && !SameBlank(a, b)) {
        std::fprintf(stderr,
                     "cell %d,%d: model U+%04X w%d fg %d/%d bg %d/%d, terminal U+%04X w%d fg %d/%d "
                     "bg %d/%d\n",
                     r, c, a.Chars[0], a.Width, static_cast<int>(a.Pen.Foreground.Kind),
                     a.Pen.Foreground.Index, static_cast<int>(a.Pen.Background.Kind),
                     a.Pen.Background.Index, b.Chars[0], b.Width,
                     static_cast<int>(b.Pen.Foreground.Kind), b.Pen.Foreground.Index,
                     static_cast<int>(b.Pen.Background.Kind), b.Pen.Background.Index);
        for (int k = harness.trace ? 0 : c > 10 ? c - 10 : 0; k < c + 3 && k < model.Cols(); ++k) {
          terminal.Cell(r, k, &b);
          model.Cell(r, k, &a);
          std::fprintf(stderr, "  col %d: terminal U+%04X model U+%04X mark %d\n", k, b.Chars[0],
                       a.Chars[0], model.Ghosts().At(r, k));
        }
        Check(false, "every cell not ours shows the child's screen");
      }
    }
  }
}

// ---- Driving the relay as the supervisor and the select loop do ----

// TOLVANE_FUZZ_TRACE set: what the terminal gets, as C string literals and resizes, to replay.
void TraceTerminal(const char* bytes, size_t length) {
  if (!harness.trace) {
    return;
  }
  std::fprintf(stderr, "terminal: \"");
  for (size_t i = 0; i < length; ++i) {
    std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(bytes[i]));
  }
  std::fprintf(stderr, "\"\n");
}

void FeedTerminal(const char* bytes, size_t length) {
  TraceTerminal(bytes, length);
  harness.terminalTracker.Feed(bytes, length);
  if (harness.terminal != nullptr) {
    harness.terminal->Feed(bytes, length);
  }
}

bool FeedStandInText(StandInText* t, const char* bytes, size_t length, bool child);

// The rows that a burst moves the cursor to (CSI row ; col H), on the terminal's screen.
std::vector<int> BurstRows(const std::string& burst, const ScreenModel* terminal) {
  std::vector<int> rows;
  if (terminal == nullptr) {
    return rows;
  }
  for (size_t p = burst.find("\x1b["); p != std::string::npos; p = burst.find("\x1b[", p + 2)) {
    size_t q = p + 2;
    int row = 0;
    while (q < burst.size() && burst[q] >= '0' && burst[q] <= '9' && row < 1000) {
      row = row * 10 + (burst[q++] - '0');
    }
    size_t end = q < burst.size() && burst[q] == ';' ? burst.find_first_not_of("0123456789", q + 1)
                                                     : std::string::npos;
    if (row >= 1 && row <= terminal->Rows() && end != std::string::npos && burst[end] == 'H') {
      rows.push_back(row - 1);
    }
  }
  return rows;
}

std::vector<uint32_t> FirstCodePoints(const std::vector<int>& rows) {
  std::vector<uint32_t> points;
  for (int r : rows) {
    for (int c = 0; c < harness.terminal->Cols(); ++c) {
      ModelCell cell{};
      harness.terminal->Cell(r, c, &cell);
      points.push_back(cell.Chars[0]);
    }
  }
  return points;
}

bool GainedReplacement(const std::vector<int>& rows, const std::vector<uint32_t>& before) {
  std::vector<uint32_t> after = FirstCodePoints(rows);
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == 0xFFFD && before[i] != 0xFFFD) {
      return true;
    }
  }
  return false;
}

// The cells of a burst's runs: each cursor move that text follows (behind other sequences), with
// the number of glyphs in that text.
struct BurstRun {
  int Row, Col;
  std::vector<uint32_t> Glyphs;  // the first code point of each
};

std::vector<BurstRun> RunsOf(const std::string& burst) {
  std::vector<BurstRun> runs;
  for (size_t p = burst.find("\x1b["); p != std::string::npos; p = burst.find("\x1b[", p + 2)) {
    int r = 0;
    int c = 0;
    size_t q = p + 2;
    while (q < burst.size() && std::isdigit(static_cast<unsigned char>(burst[q])) != 0) {
      r = r * 10 + (burst[q++] - '0');
    }
    if (q >= burst.size() || burst[q++] != ';') {
      continue;
    }
    while (q < burst.size() && std::isdigit(static_cast<unsigned char>(burst[q])) != 0) {
      c = c * 10 + (burst[q++] - '0');
    }
    if (q >= burst.size() || burst[q++] != 'H') {
      continue;
    }
    std::vector<uint32_t> glyphs;
    while (q < burst.size()) {
      if (burst[q] == '\x1b') {
        size_t end =
            q + 1 < burst.size() && burst[q + 1] == '[' ? burst.find_first_of("mH", q + 2) : q + 2;
        if (end == std::string::npos || burst[end] == 'H' ||
            burst.compare(q, 2,
                          "\x1b"
                          "8") == 0) {
          break;
        }
        q = end + 1;
        continue;
      }
      uint32_t cp = 0;
      uint32_t n =
          codepage::DecodeUtf8(burst.data() + q, static_cast<uint32_t>(burst.size() - q), &cp);
      auto b = static_cast<unsigned char>(burst[q]);
      if (b < 0x80 || b >= 0xc0) {
        glyphs.push_back(cp);
      }
      q += n > 0 ? n : 1;
    }
    runs.push_back(BurstRun{r - 1, c - 1, std::move(glyphs)});
  }
  return runs;
}

// A refresh, or with titleOnly the title that the relay sends between refreshes (SendTitle); the
// burst is checked the same either way.
void Draw(Passthrough* s, int64_t now, bool titleOnly) {
  const StreamModes before = s->Tracker.Modes();
  PendingWrap wrap = s->Wrap;
  size_t start = harness.output.size();
  // While the child holds a save, the drawing gives back the model's pen and cursor (the rows of
  // the cursor move counted from the top margin in origin mode).
  std::string restore;
  if (before.SavedCursorOpen && s->Model != nullptr) {
    char pen[kSgrCapacity];
    PenSgr(s->Model->Pen(), pen);
    int row = 0;
    int col = 0;
    s->Model->Cursor(&row, &col);
    row = before.Origin ? row - (before.ScrollTop - 1) : row;
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", (row < 0 ? 0 : row) + 1, col + 1);
    restore = std::string(pen) + move;
  }
  harness.writer = Writer::kRefresh;
  harness.titleOnly = titleOnly;
  if (titleOnly) {
    passthrough::SendTitle(s);
  } else {
    passthrough::Refresh(s, now);
  }
  harness.writer = Writer::kOther;
  if (harness.output.size() == start) {
    return;
  }
  std::string burst = harness.output.substr(start);
  if (harness.trace) {
    std::fprintf(stderr, "burst at %lld (alt %d, saved %d):", static_cast<long long>(now),
                 before.AltScreen, before.SavedCursorOpen);
    for (unsigned char c : burst) {
      std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    }
    std::fprintf(stderr, "\n");
  }
  Check(harness.terminalTracker.AtGround(), "a burst starts in the terminal's ground state");
  bool drew = false;
  if (CheckBurst(burst, s->Utf8Terminal, wrap, restore, &drew)) {
    harness.oursWrittenLast = true;
    // A drawing with the child's cursor in the last column that could not print the child's
    // last character again: if the wrap was pending, libvterm's DECRC dropped it (xterm's keeps
    // it), and the child's next character lands in that column instead of the next row. The
    // known cost of a forced drawing there.
    int row = 0;
    int col = 0;
    s->Model->Cursor(&row, &col);
    // (libvterm keeps the cursor on the left half of a wide character in the last two columns.)
    ModelCell under{};
    // On a row of double width its last column is half way across.
    int last = s->Model->RowWidth(row) - 1;
    bool wideAtEnd = col == last - 1 && s->Model->Cell(row, col, &under) && under.Width == 2;
    harness.wrapDropped = harness.wrapDropped || (before.AutoWrap && (col == last || wideAtEnd));
  } else if (drew) {
    harness.oursWrittenLast = false;  // the child's last glyph printed again
  }
  bool saves = burst.find(
                   "\x1b"
                   "7") != std::string::npos;
  harness.slotOurs = harness.slotOurs || saves;
  harness.trackerSlotOurs = harness.trackerSlotOurs || saves;
  // The terminal decodes the burst behind the child's bytes; the model never sees it.
  StandInText behind = harness.childText;
  if (FeedStandInText(&behind, burst.data(), burst.size(), false) && !harness.danglingUtf8) {
    harness.danglingUtf8 = true;  // a glyph of ours meets a character that the child cut off
    ++cutCharacterBursts;
  }
  if (behind.gl != harness.childText.gl) {
    // The burst gave back the shift that DECRC restores on a DEC terminal; libvterm kept another.
    harness.parsersDiffer = true;
  }
  // libvterm keeps a cut character pending by more rules than StandInText follows (how a write
  // ends plays a part too); what it resolved in front of one of our glyphs shows as a U+FFFD that
  // the burst does not hold, on a row that the burst moved to.
  harness.widePainted = harness.widePainted || HoldsWideCharacter(burst);
  std::vector<int> rows = BurstRows(burst, harness.terminal.get());
  std::vector<uint32_t> shownBefore = FirstCodePoints(rows);
  FeedTerminal(burst.data(), burst.size());
  if (!harness.danglingUtf8 && burst.find("\xef\xbf\xbd") == std::string::npos &&
      GainedReplacement(rows, shownBefore)) {
    harness.danglingUtf8 = true;
    ++cutCharacterBursts;
  }
  // The same where a cell of our runs showed U+FFFD before the burst too: a glyph of ours lands
  // one cell right of its place, behind a U+FFFD that the burst does not write there.
  if (!harness.danglingUtf8 && harness.terminal != nullptr) {
    for (const BurstRun& run : RunsOf(burst)) {
      for (size_t k = 0; k < run.Glyphs.size() && !harness.danglingUtf8; ++k) {
        ModelCell cell{};
        if (run.Glyphs[k] != 0xFFFD &&
            harness.terminal->Cell(run.Row, run.Col + static_cast<int>(k), &cell) &&
            cell.Chars[0] == 0xFFFD) {
          harness.danglingUtf8 = true;
          ++cutCharacterBursts;
        }
      }
    }
  }
  CheckTerminalAfterBurst(*s);
}

// libvterm does not end an escape or control sequence where our tracker does at a byte above 0x7F
// (strings aside: their text is any bytes for both); what follows is read otherwise from there.
void NoteHighBytes(const std::string& seq) {
  bool isString = seq.size() >= 2 && std::strchr("]P_^X", seq[1]) != nullptr;
  for (size_t i = 1; i < seq.size() && !isString; ++i) {
    harness.parsersDiffer = harness.parsersDiffer || static_cast<unsigned char>(seq[i]) >= 0x80;
  }
}

// True for CSI ? ... final with 1048 or 1049 among its parameters (empty ones included).
bool SetsCursorSlot(const std::string& seq, char final) {
  if (seq.size() < 4 || seq.compare(0, 3, "\x1b[?") != 0 || seq.back() != final) {
    return false;
  }
  // libvterm sets or resets every element, a sub-parameter (behind ':') as much as a parameter.
  std::string params = seq.substr(3, seq.size() - 4) + ";";
  for (size_t start = 0, end = 0; (end = params.find_first_of(";:", start)) != std::string::npos;
       start = end + 1) {
    std::string p = params.substr(start, end - start);
    if (p == "1048" || p == "1049") {
      return true;
    }
  }
  return false;
}

// Follows the child's saves and restores of the cursor, as libvterm reads them (it knows no CSI s
// and CSI u) for the screens, and as the tracker does (it knows them) for the modes: the terminal
// keeps one saved cursor
// per screen (libvterm one for both), and each drawing of ours saves into it. A restore of the
// child's that follows a drawing of ours without a save of its own in between (a second restore,
// one without any save, a forced drawing over an open save, or a drawing on the alternate screen
// before ?1049l) brings back our cursor: the known cost of drawing in passthrough.
void NoteSequence(const std::string& seq) {
  bool save = seq ==
                  "\x1b"
                  "7" ||
              SetsCursorSlot(seq, 'h');
  bool restore = seq ==
                     "\x1b"
                     "8" ||
                 SetsCursorSlot(seq, 'l');
  bool csi = seq.size() >= 3 && seq.compare(0, 2, "\x1b[") == 0;
  if (restore && harness.slotOurs) {
    harness.slotClobbered = true;
  }
  harness.originSet = harness.originSet || (csi && seq.find("?6h") != std::string::npos);
  // libvterm (0.1.4) takes ESC P, ESC [ and ESC ] as DCS, CSI and OSC even behind intermediates,
  // where a terminal of the DEC parser (and our tracker) ends the escape sequence at that final
  // byte: "ESC ( ]" designates a set there, and the text behind it is text. libvterm swallows the
  // text, and our bursts with it, as a string: it cannot stand in for the terminal from there on.
  if (seq.size() >= 3 && seq[0] == '\x1b' && seq[1] >= 0x20 && seq[1] < 0x30) {
    char final = seq.back();
    harness.parsersDiffer = harness.parsersDiffer || final == 'P' || final == '[' || final == ']';
  }
  NoteHighBytes(seq);
  // libvterm 0.1.4 sets or resets only the first ANSI mode of SM and RM (CSI 4 ; 20 h), where a
  // DEC terminal and the tracker take every one: insert mode may be on in one and off in the other.
  if (csi && seq.size() > 3 && seq[2] != '?' && (seq.back() == 'h' || seq.back() == 'l') &&
      seq.find_first_of(";:") != std::string::npos) {
    harness.parsersDiffer = true;
  }
  // libvterm ignores a designation of G0 to a set that it does not know, and reads text after an
  // explicit ESC ( B otherwise than before any designation (ASCII then no longer resolves a cut
  // UTF-8 character). A burst that draws over such a set designates ASCII and gives back a set that
  // libvterm drops, so the stand-in's decoder leaves the model's from there on.
  if (seq.size() >= 3 && seq.compare(0, 2, "\x1b(") == 0) {
    std::string set = seq.substr(2);
    harness.parsersDiffer = harness.parsersDiffer || (set != "0" && set != "A" && set != "B");
  }
  if (save) {
    harness.slotOurs = false;
  }
}

// The child's saves and restores as the tracker reads them (it ends some sequences elsewhere than
// libvterm, and knows CSI s and CSI u): counted by the child's tracker itself, byte by byte.
void NoteTrackerSlot(StandInText* t) {
  uint32_t saves = t->tracker.SaveCount();
  uint32_t restores = t->tracker.RestoreCount();
  if (restores != t->restores) {
    if (harness.trackerSlotOurs) {
      harness.trackerSlotClobbered = true;
    }
    // DECRC gives back origin mode, and the shift and G0 as saved (with no save, the defaults),
    // on a DEC terminal (and in the tracker), not in libvterm: once the child set one, a restore
    // of the child's may leave the two apart.
    harness.parsersDiffer = harness.parsersDiffer || harness.originSet || harness.shiftSet;
  }
  if (saves != t->saves) {
    harness.trackerSlotOurs = false;
  }
  t->saves = saves;
  t->restores = restores;
}

// A REP (CSI Ps b), as libvterm reads one: no leader, no intermediate.
bool IsRepeat(const std::string& seq) {
  if (seq.size() < 3 || seq.compare(0, 2, "\x1b[") != 0 || seq.back() != 'b') {
    return false;
  }
  for (size_t k = 2; k + 1 < seq.size(); ++k) {
    if ((seq[k] < '0' || seq[k] > '9') && seq[k] != ';' && seq[k] != ':') {
      return false;
    }
  }
  return true;
}

// What a completed (or 64 bytes long) sequence does to the decoders.
void DecodeSequence(StandInText* t, const std::string& seq) {
  if (seq ==
      "\x1b"
      "c") {
    for (int set = 0; set < 4; ++set) {
      t->pending[set] = 0;
      t->designated[set] = false;
    }
    t->gl = 0;
  } else if (seq == "\x1bn" || seq == "\x1bo") {
    t->gl = seq[1] == 'n' ? 2 : 3;
  } else if (seq.size() == 3 && seq[0] == '\x1b') {
    static constexpr char kSets[] = "()*+";  // G0 to G3
    const char* set = std::strchr(kSets, seq[1]);
    if (set != nullptr && *set != 0 && std::strchr("0AB", seq[2]) != nullptr && seq[2] != 0) {
      t->designated[set - kSets] = true;  // a set that libvterm knows
    }
  }
}

// Feeds one write of the screen model's to libvterm's decoders as StandInText describes; child:
// the child's bytes, whose sequences NoteSequence follows. True when a byte met a cut character
// (the terminal shows U+FFFD for it there).
bool FeedModelWrite(StandInText* t, const char* bytes, size_t length, bool child) {
  bool metCut = false;
  t->run = kNoRun;  // libvterm decodes each write on its own: a run ends with its write
  for (size_t i = 0; i < length; ++i) {
    char byte = bytes[i];
    auto c = static_cast<unsigned char>(byte);
    bool text = !t->inSequence && c != 0x1b && c >= 0x20 && c != 0x7f;
    if (c == 0x1b) {
      if (child && t->inSequence) {
        NoteHighBytes(t->sequence);  // a sequence cut off by this escape
      }
      t->sequence.clear();
      t->inSequence = true;
    }
    t->tracker.Feed(&byte, 1);
    if (child) {
      NoteTrackerSlot(t);
    }
    if (c == 0x0e || c == 0x0f) {
      t->gl = c == 0x0e ? 1 : 0;  // inside a sequence too: a control there acts
    }
    if (t->inSequence) {
      if (c == 0x1b || !t->sequence.empty()) {
        // A control in a sequence acts but is no part of it; DEL is ignored there.
        if (c == 0x1b || (c >= 0x20 && c != 0x7f)) {
          t->sequence.push_back(byte);
        }
        // libvterm 0.1.4 does not read SOS, PM and APC as strings, as the tracker and a DEC
        // terminal do: it shows their text as text, and cannot stand in for the terminal.
        if (child && t->sequence.size() == 2 && std::strchr("X^_", t->sequence[1]) != nullptr) {
          harness.parsersDiffer = true;
        }
        // Ended by the tracker, or complete by its syntax (an escape's final byte, or a CSI's):
        // a pending single shift keeps the tracker off its ground state across ESC 8 and the like.
        const std::string& q = t->sequence;
        auto last = static_cast<unsigned char>(q.back());
        bool complete = q.size() >= 2 && (q[1] == '[' ? q.size() >= 3 && last >= 0x40 && last < 0x7f
                                                      : std::strchr("]PX^_", q[1]) == nullptr &&
                                                            last >= 0x30 && last < 0x7f);
        if (t->tracker.AtGround() || complete || t->sequence.size() > 64) {
          if (child) {
            NoteSequence(t->sequence);
            if (IsRepeat(t->sequence) && t->firstRepeatAt == UINT64_MAX) {
              t->firstRepeatAt = t->glyphs;
            }
          }
          DecodeSequence(t, t->sequence);
          t->sequence.clear();
        }
      }
      t->inSequence = !t->tracker.AtGround();
    }
    if (!text) {
      t->run = kNoRun;  // a control or a sequence ends the text run
      continue;
    }
    ++t->textBytes;
    if (t->run == kNoRun) {
      t->run = c >= 0x80 ? kAboveAscii : t->designated[t->gl] ? kTable : t->gl;
    } else if (t->run == kTable && c >= 0x80) {
      t->run = kAboveAscii;
    }
    if (t->run == kTable) {
      ++t->glyphs;
      continue;
    }
    uint8_t& pending = t->pending[t->run];
    // The combining marks that the screen model leaves out (CharacterForModel): no glyph of the
    // model's, so a REP behind one repeats the character before it.
    bool leftOut = pending == 1 && t->before[0] == 0xe3 &&
                   ((t->before[1] == 0x80 && c >= 0xaa && c <= 0xaf) ||
                    (t->before[1] == 0x82 && (c == 0x99 || c == 0x9a)));
    t->before[0] = t->before[1];
    t->before[1] = c;
    if (c >= 0x80 && c < 0xc0) {
      t->glyphs += pending <= 1 && !leftOut ? 1 : 0;  // the character's last byte, or U+FFFD alone
      pending = pending > 0 ? pending - 1 : 0;        // a continuation, or U+FFFD alone
      continue;
    }
    if (c >= 0xfe) {
      ++t->glyphs;
      continue;  // U+FFFD, and a pending character goes on waiting
    }
    metCut = metCut || pending > 0;  // U+FFFD for the cut character, then this one
    t->glyphs += c < 0x80 ? 1 : 0;   // a lead shows nothing yet
    pending = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : c < 0xf8 ? 3 : c < 0xfc ? 4 : 5;
  }
  return metCut;
}

// Feeds one write to libvterm's decoders in the writes that the screen model makes of it: a C2
// lead goes in only with the continuation behind it (80 to 9F as A0), in a write of its own, one
// that none follows as a lone BF, in a write of its own, and one at the end of a write waits for
// the next.
bool FeedStandInText(StandInText* t, const char* bytes, size_t length, bool child) {
  bool metCut = false;
  size_t from = 0;
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (!t->leadHeld && c != 0xc2) {
      continue;
    }
    metCut = FeedModelWrite(t, bytes + from, i - from, child) || metCut;
    from = i + 1;
    if (t->leadHeld) {
      t->leadHeld = false;
      if (c >= 0x80 && c < 0xc0) {
        const char pair[2] = {'\xc2', c < 0xa0 ? '\xa0' : static_cast<char>(c)};
        metCut = FeedModelWrite(t, pair, 2, child) || metCut;
        continue;
      }
      metCut = FeedModelWrite(t, "\xbf", 1, child) || metCut;
      if (c != 0xc2) {
        from = i;
        continue;
      }
    }
    t->leadHeld = true;
  }
  return FeedModelWrite(t, bytes + from, length - from, child) || metCut;
}

void Relay(Passthrough* s, const std::string& chunk) {
  if (chunk.empty()) {
    return;
  }
  harness.childWroteSinceCompare = true;
  harness.childBytes += chunk;
  // A drawing that could not print the child's last glyph again (a combining mark, a glyph that
  // wrapped, or one with sequences behind it) leaves a glyph of ours as the character written
  // last. libvterm joins a combining mark only to that one: a mark that the child writes next
  // stands alone in its own cell on the terminal, while the model joins it to the child's glyph
  // (the known cost of drawing in passthrough). Seen on the model: a cell just left of the cursor
  // (or under it, with the wrap pending) that keeps its character and gains a mark.
  ModelCell bases[3]{};
  int baseRow = 0;
  int baseCol = 0;
  bool watchMark = harness.oursWrittenLast && s->Model != nullptr;
  if (watchMark) {
    s->Model->Cursor(&baseRow, &baseCol);
    for (int k = 0; k < 3; ++k) {
      s->Model->Cell(baseRow, baseCol - k, &bases[k]);
    }
  }
  uint64_t glyphsBefore = harness.childText.glyphs;
  harness.childText.firstRepeatAt = UINT64_MAX;
  size_t start = harness.output.size();
  harness.shiftSet = harness.shiftSet || chunk.find_first_of("\x0e") != std::string::npos ||
                     chunk.find("\x1bn") != std::string::npos ||
                     chunk.find("\x1bo") != std::string::npos ||
                     chunk.find("\x1b(") != std::string::npos;
  harness.writer = Writer::kRelay;
  passthrough::OnChildOutput(s, chunk.data(), chunk.size());
  harness.writer = Writer::kOther;
  const char* relayed = harness.output.data() + start;
  size_t length = harness.output.size() - start;
  const GlyphTail& tail = s->Tracker.LastGlyph();
  // Three parts: up to the last character, its first byte when it has several and began in this
  // chunk, the rest.
  size_t parts[3] = {0, 0, length};
  if (s->Drawing && tail.Present && tail.SplitAt <= length) {
    size_t first = tail.Length > 1 && length - tail.SplitAt == tail.Length &&
                           static_cast<unsigned char>(tail.Bytes[0]) != 0xc2 &&
                           static_cast<unsigned char>(tail.Bytes[0]) != 0xe3
                       ? 1
                       : 0;
    parts[0] = tail.SplitAt;
    parts[1] = first;
    parts[2] = length - tail.SplitAt - first;
  }
  harness.terminalTracker.Feed(relayed, length);
  for (size_t k = 0, at = 0; k < 3; at += parts[k++]) {
    FeedStandInText(&harness.childText, relayed + at, parts[k], true);
  }
  if (watchMark) {
    for (int k = 0; k < 3; ++k) {
      ModelCell now{};
      if (bases[k].Chars[0] != 0 && s->Model->Cell(baseRow, baseCol - k, &now) &&
          now.Chars[0] == bases[k].Chars[0] &&
          std::memcmp(now.Chars, bases[k].Chars, sizeof now.Chars) != 0) {
        harness.markMisjoined = true;
      }
    }
  }
  // A REP repeats the character written last as well: one that the child writes behind such a
  // drawing, before any character of its own, repeats our glyph on the terminal (the same cost).
  if (harness.oursWrittenLast && harness.childText.firstRepeatAt == glyphsBefore) {
    harness.repeatMisplaced = true;
  }
  if (harness.childText.glyphs != glyphsBefore) {
    harness.oursWrittenLast = false;  // the child wrote a character after ours
  }
  // The terminal's screen gets the chunk whole, as the model does: the tracker that reads it for
  // the model holds a cut character or sequence itself, so the chunk's parts no longer matter to
  // the model's library but where one write ends and the next begins (a combining mark after a
  // character in the last column joins it only within one write in libvterm 0.1.4).
  TraceTerminal(relayed, length);
  if (harness.terminal != nullptr) {
    harness.terminal->Feed(relayed, length);
  }
  // The same cost when the chunk moved the cell (a line inserted, a scroll): the mark stands alone
  // in a cell of its own on the terminal, where the model holds none, or a cell of the child's
  // holds it in the model only.
  if (watchMark && harness.terminal != nullptr && !harness.markMisjoined) {
    const ScreenModel& terminal = *harness.terminal;
    for (int r = 0; r < terminal.Rows() && r < s->Model->Rows(); ++r) {
      for (int k = 0; k < terminal.Cols() && k < s->Model->Cols(); ++k) {
        ModelCell shown{};
        ModelCell modeled{};
        if (!terminal.Cell(r, k, &shown) || !s->Model->Cell(r, k, &modeled)) {
          continue;
        }
        // (A mark alone in its cell reads as a mark on a blank.)
        bool alone = shown.Chars[0] == ' ' && IsMark(shown.Chars[1]) &&
                     std::memcmp(modeled.Chars, shown.Chars, sizeof modeled.Chars) != 0;
        // (libvterm joins a mark where it wrote the character last, even when that has
        // scrolled away: the model's cell may hold another base than the terminal's.)
        bool joined = IsMark(modeled.Chars[1]) &&
                      std::memcmp(modeled.Chars, shown.Chars, sizeof modeled.Chars) != 0;
        harness.markMisjoined = harness.markMisjoined || alone || joined;
      }
    }
  }
  if (harness.trace) {
    int row = -1;
    int col = -1;
    if (s->Model != nullptr) {
      s->Model->Cursor(&row, &col);
    }
    int termRow = -1;
    int termCol = -1;
    if (harness.terminal != nullptr) {
      harness.terminal->Cursor(&termRow, &termCol);
    }
    std::fprintf(stderr, "chunk of %zu bytes, cursor %d,%d (terminal %d,%d):", chunk.size(), row,
                 col, termRow, termCol);
    for (unsigned char c : chunk) {
      std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    }
    std::fprintf(stderr, "\n");
    for (const ScreenModel* screen : {s->Model.get(), harness.terminal.get()}) {
      if (screen == nullptr) {
        continue;
      }
      for (int r = 3; r < 7 && r < screen->Rows(); ++r) {
        std::fprintf(stderr,
                     "  %s row %d: ", screen == harness.terminal.get() ? "terminal" : "model", r);
        for (int c = 0; c < screen->Cols(); ++c) {
          ModelCell cell{};
          screen->Cell(r, c, &cell);
          std::fprintf(stderr, "%c",
                       cell.Chars[0] >= 0x20 && cell.Chars[0] < 0x7f
                           ? static_cast<char>(cell.Chars[0])
                       : cell.Chars[0] == 0 ? '.'
                                            : '#');
        }
        std::fprintf(stderr, "\n");
      }
    }
  }
}

struct Clock {
  int64_t now = 1000;
  bool waiting = false;
};

// The start of a timed wait, as RunTimedWait begins one.
void BeginWait(Passthrough* s, int64_t now) {
  passthrough::BeginWait(s, now, static_cast<uint32_t>(settings.RefreshTime));
}

// Time passes: a due refresh is tried; a wait that is over makes the supervisor refresh the
// display and wait again.
void Advance(Passthrough* s, Clock* clock, int64_t milliseconds) {
  int64_t end = clock->now + milliseconds;
  for (;;) {
    if (!clock->waiting) {
      BeginWait(s, clock->now);
      clock->waiting = true;
    }
    if (s->Drawing) {
      Draw(s, clock->now, true);
    }
    if (s->Drawing && s->Schedule.TryNow(clock->now)) {
      Draw(s, clock->now, false);
    }
    if (s->Schedule.WaitOver(clock->now)) {
      DrawStatusLine();
      UpdateTitle();
      harness.anyOverlay = harness.anyOverlay || s->Overlay.Pending() || s->TitlePending;
      clock->waiting = false;
      continue;
    }
    int64_t step = s->Schedule.Timeout(clock->now);
    step = step > 0 ? step : 1;
    if (clock->now + step > end) {
      clock->now = end;
      if (s->Drawing && s->Schedule.TryNow(clock->now)) {
        Draw(s, clock->now, false);
      }
      return;
    }
    clock->now += step;
  }
}

bool ScreensAgree(const ScreenModel& a, const ScreenModel& b) {
  int rowA = 0;
  int colA = 0;
  int rowB = 0;
  int colB = 0;
  a.Cursor(&rowA, &colA);
  b.Cursor(&rowB, &colB);
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols() || rowA != rowB || colA != colB) {
    return false;
  }
  for (int r = 0; r < a.Rows(); ++r) {
    for (int c = 0; c < a.Cols(); ++c) {
      ModelCell x{};
      ModelCell y{};
      a.Cell(r, c, &x);
      b.Cell(r, c, &y);
      if (a.Ghosts().At(r, c) == GhostMap::kNone && !SameCell(x, y)) {
        return false;
      }
    }
  }
  return true;
}

void Resize(Passthrough* s, int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(harness.ptyMaster, TIOCSWINSZ, &size);
  if (harness.trace) {
    std::fprintf(stderr, "terminal resize: %d %d\n", rows, cols);
  }
  // The terminal first; then the program hears of it. A size that does not change resizes
  // nothing, and leaves the scroll region alone.
  bool changed = harness.terminal == nullptr || rows != harness.terminal->Rows() ||
                 cols != harness.terminal->Cols();
  if (harness.terminal != nullptr) {
    harness.terminal->Resize(rows, cols);
  }
  if (changed) {
    harness.terminalTracker.SetRows(rows);
    harness.terminalTracker.ResetScrollRegion();
  }
  passthrough::Resize(s, rows, cols);
  harness.childWroteSinceCompare = true;
  // How a terminal keeps its text through a resize is its own (the program waits for the child to
  // repaint); when the two libvterm screens came out of it apart, the stand-in stands for no
  // terminal that the model follows any more.
  if (harness.terminal != nullptr && s->Model != nullptr &&
      !ScreensAgree(*s->Model, *harness.terminal)) {
    harness.parsersDiffer = true;
  }
}

struct Numbers {
  int64_t values[12];
};

Numbers ParseNumbers(std::string_view line) {
  Numbers n{{25, 80, 437, 1, 1, 44, 35, 2, 0, 14, 0, 0}};
  for (int64_t& value : n.values) {
    while (!line.empty() && line[0] == ' ') {
      line.remove_prefix(1);
    }
    value = fuzz::LeadingNumber(line, value);
    size_t space = line.find(' ');
    line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  }
  return n;
}

// Windows from 1x1 up to this many rows and columns.
constexpr int kMaxSide = 250;

int InRange(int64_t value, int low, int high) {
  int64_t span = high - low + 1;
  int64_t v = value % span;
  return low + static_cast<int>(v < 0 ? v + span : v);
}

// The place table in a settings file of the scratch directory; returns its path.
std::string WritePlaceTable(std::string_view first, std::string_view second) {
  std::string ini = "[City]\n1:23/45=";
  ini.append(first);
  ini += "\n2:5/6=";
  ini.append(second);
  ini += "\n";
  return fuzz::WriteFile("city.ini", ini.data(), ini.size());
}

}  // namespace
}  // namespace tolvane::posix

using namespace tolvane;
using namespace tolvane::posix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness.trace = std::getenv("TOLVANE_FUZZ_TRACE") != nullptr;
  std::atexit(ReportAtExit);
  if (openpty(&harness.ptyMaster, &harness.ptySlave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view lines[7];
  for (std::string_view& line : lines) {
    line = fuzz::FirstLine(rest, &rest);
  }
  Numbers n = ParseNumbers(lines[0]);
  int rows = InRange(n.values[0], 1, kMaxSide);
  int cols = InRange(n.values[1], 1, kMaxSide);
  static constexpr int kPages[] = {437, 850, 852, 866};
  int codePage = codepage::IsKnown(static_cast<int>(n.values[2] % 100000))
                     ? static_cast<int>(n.values[2])
                     : kPages[InRange(n.values[2], 0, 3)];

  ResetSettings();
  ResetLineMemory();
  ResetStatusLine();
  settings.DispHdrNodeX = static_cast<int32_t>(n.values[5]);
  settings.XCenter = static_cast<int32_t>(n.values[6]);
  settings.CenterMode = static_cast<int32_t>(n.values[7]);
  settings.CaptionMode = static_cast<int32_t>(n.values[8]);
  settings.Color = static_cast<Attribute>(n.values[9]);
  settings.MarginLColor = static_cast<Attribute>(n.values[10]);
  settings.MarginRColor = static_cast<Attribute>(n.values[11]);
  settings.RefreshTime = 100;
  std::string field;
  field.assign(lines[1]);
  CopyText(settings.MarginL, field.c_str());
  field.assign(lines[2]);
  CopyText(settings.MarginR, field.c_str());
  field.assign(lines[3]);
  CopyText(settings.Divider, field.c_str());
  field.assign(lines[4]);
  CopyText(settings.Caption, field.c_str());
  CopyText(settings.IniFile, WritePlaceTable(lines[5], lines[6]).c_str());

  Passthrough& s = ThePassthrough();
  s = Passthrough();
  s.Drawing = InRange(n.values[4], 0, 1) == 1;
  s.Utf8Terminal = InRange(n.values[3], 0, 1) == 1;
  s.CodePage = codePage;
  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(cols);
  ioctl(harness.ptyMaster, TIOCSWINSZ, &window);
  harness.out = TerminalOutput();
  passthrough::Start(&s, &harness.out, rows, cols, false);  // the model fed in the caller
  consoleScreen = &s;

  harness.writer = Writer::kOther;
  harness.childBytes.clear();
  harness.relayed.clear();
  harness.output.clear();
  harness.terminalTracker = StreamTracker();
  harness.terminalTracker.SetRows(rows);
  harness.terminal = s.Drawing ? std::make_unique<ScreenModel>(rows, cols) : nullptr;
  harness.anyOverlay = false;
  harness.slotClobbered = false;
  harness.trackerSlotClobbered = false;
  harness.trackerSlotOurs = false;
  harness.originSet = false;
  harness.shiftSet = false;
  harness.danglingUtf8 = false;
  harness.slotOurs = false;
  harness.childWroteSinceCompare = true;
  harness.childText = StandInText();
  harness.oursWrittenLast = false;
  harness.markMisjoined = false;
  harness.widePainted = false;
  harness.repeatMisplaced = false;
  harness.wrapDropped = false;
  harness.parsersDiffer = false;

  Clock clock;
  char prelude[96];
  int x = settings.DispHdrNodeX + 1;
  int length =
      std::snprintf(prelude, sizeof prelude, "\x1b[3;%dH1:23/45\x1b[4;%dH2:5/6\x1b[H", x, x);
  Relay(&s, std::string(prelude, static_cast<size_t>(length)));
  Advance(&s, &clock, 7);

  std::string chunk;
  auto flush = [&]() {
    Relay(&s, chunk);
    chunk.clear();
    Advance(&s, &clock, 7);
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    auto c = static_cast<unsigned char>(rest[i]);
    if (c != 0xff) {
      chunk.push_back(static_cast<char>(c));
      continue;
    }
    unsigned char op = i + 1 < rest.size() ? static_cast<unsigned char>(rest[++i]) : 0;
    if (op == 0xff) {
      chunk.push_back(static_cast<char>(0xff));
    } else if (op == 'T' && i + 1 < rest.size()) {
      Relay(&s, chunk);
      chunk.clear();
      Advance(&s, &clock, static_cast<unsigned char>(rest[++i]));
    } else if (op == 'W' && i + 2 < rest.size()) {
      flush();
      int newRows = InRange(static_cast<unsigned char>(rest[i + 1]), 1, kMaxSide);
      int newCols = InRange(static_cast<unsigned char>(rest[i + 2]), 1, kMaxSide);
      i += 2;
      Resize(&s, newRows, newCols);
    } else {
      flush();
    }
  }
  flush();
  Advance(&s, &clock, 1500);  // a last refresh, forced if it must be

  Check(harness.relayed == harness.childBytes, "the relayed bytes are the child's bytes");
  if (!harness.anyOverlay) {
    Check(harness.output == harness.childBytes, "without an overlay the output is the child's");
  }
  return 0;
}
