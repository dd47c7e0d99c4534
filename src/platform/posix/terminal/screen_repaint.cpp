/*
 * Turns the screen model and the tracked modes into escape sequences, appended to the caller's
 * string; nothing is written to a terminal here. The repaint first puts the terminal into a plain
 * known state, draws row by row, and only then sets the child's pen, region, modes, cursor and
 * character set, since these would disturb the drawing if set sooner. The leave sequences go the
 * other way, back to what a shell expects.
 */
#include "platform/posix/terminal/screen_repaint.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/portable/codepage.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/line_drawing.h"

namespace tolvane::posix {

namespace {

bool SamePen(const CellPen& a, const CellPen& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void AppendMove(int row, int col, std::string* out) {
  char move[32];
  int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, col + 1);
  if (n > 0) {
    out->append(move, static_cast<size_t>(n) < sizeof move ? static_cast<size_t>(n) : 0);
  }
}

void AppendPen(const CellPen& pen, std::string* out) {
  char sgr[kSgrCapacity];
  uint32_t n = PenSgr(pen, sgr);
  out->append(sgr, n);
}

// One cell's characters; a terminal without UTF-8 gets ASCII, the DEC line-drawing set for the
// characters it has, '?' for the rest.
void AppendCell(const ModelCell& cell, bool utf8Terminal, std::string* out) {
  if (cell.Chars[0] == 0) {
    out->push_back(' ');
    return;
  }
  if (!utf8Terminal) {
    uint32_t cp = cell.Chars[0];
    char drawn = LineDrawingByte(cp);
    // Two marks for the two columns: the caller skips the right half, so a single one would shift
    // the rest of the row left.
    if (cell.Width == 2) {
      out->append("??");
    } else if (cp >= 0x20 && cp < 0x7f) {
      out->push_back(static_cast<char>(cp));
    } else if (drawn != 0) {
      out->append("\x1b(0");
      out->push_back(drawn);
      out->append("\x1b(B");
    } else {
      out->push_back('?');
    }
    return;
  }
  for (uint32_t cp : cell.Chars) {
    if (cp == 0) {
      break;
    }
    char bytes[4];
    out->append(bytes, codepage::EncodeUtf8(cp, bytes));
  }
}

}  // namespace

// Sends no switch between the main and the alternate screen, so it paints whichever one the
// terminal shows.
void AppendScreenRepaint(const ScreenModel& model, const StreamModes& modes, bool utf8Terminal,
                         std::string* out) {
  // Plain drawing first: ASCII in GL, no insert, no origin mode, no wrap at the last column.
  out->append("\x1b[?2026h\x1b(B\x0f\x1b[4l\x1b[?6l\x1b[?7l\x1b[?25l\x1b[0m\x1b[r");
  // Stands for the pen that the reset above just set; an SGR goes out only where a cell's pen
  // differs from the last one sent.
  CellPen pen{};
  for (int row = 0; row < model.Rows(); ++row) {
    AppendMove(row, 0, out);
    for (int col = 0; col < model.Cols(); ++col) {
      ModelCell cell{};
      if (!model.Cell(row, col, &cell)) {
        cell = ModelCell{};
      }
      if (cell.Width == 0) {
        continue;  // the right half of a wide character, drawn with its left half
      }
      if (!SamePen(cell.Pen, pen)) {
        pen = cell.Pen;
        AppendPen(pen, out);
      }
      AppendCell(cell, utf8Terminal, out);
    }
  }
  AppendPen(model.Pen(), out);
  // The region before any cursor move of origin mode (DECSTBM itself homes the cursor).
  if (modes.ScrollTop > 1 || modes.ScrollBottom > 0) {
    char region[32];
    int n = modes.ScrollBottom > 0
                ? std::snprintf(region, sizeof region, "\x1b[%d;%dr", modes.ScrollTop,
                                modes.ScrollBottom)
                : std::snprintf(region, sizeof region, "\x1b[%dr", modes.ScrollTop);
    if (n > 0 && static_cast<size_t>(n) < sizeof region) {
      out->append(region, static_cast<size_t>(n));
    }
  }
  for (size_t i = 0; i < sizeof kMouseModes / sizeof kMouseModes[0]; ++i) {
    if ((modes.Mouse & (1u << i)) != 0) {
      out->append("\x1b[?").append(std::to_string(kMouseModes[i])).append("h");
    }
  }
  if (modes.BracketedPaste) {
    out->append("\x1b[?2004h");
  }
  if (modes.CursorKeys) {
    out->append("\x1b[?1h");
  }
  if (modes.Keypad) {
    out->append("\x1b=");
  }
  if (modes.AutoWrap) {
    out->append("\x1b[?7h");
  }
  if (modes.Insert) {
    out->append("\x1b[4h");
  }
  int row = 0;
  int col = 0;
  model.Cursor(&row, &col);
  // In origin mode rows count from the region's top: with ScrollTop 5, model row 9 becomes 5 and
  // is sent as 6, the sixth row of the region. Setting the mode homes the cursor, so the move
  // comes after it.
  if (modes.Origin) {
    out->append("\x1b[?6h");
    row -= modes.ScrollTop - 1;
  }
  AppendMove(row, col, out);
  out->append("\x1b(");
  out->append(modes.G0[0] != '\0' ? modes.G0 : "B");
  // Shift 0 needs no bytes, as the opening already sent SI.
  static const char* const kShifts[] = {"", "\x0e", "\x1bn", "\x1bo"};
  out->append(kShifts[modes.Shift & 3]);
  if (modes.CursorVisible) {
    out->append("\x1b[?25h");
  }
  // An update that the child itself holds open stays open, for the child to end.
  if (!modes.SyncUpdate) {
    out->append("\x1b[?2026l");
  }
}

}  // namespace tolvane::posix

namespace tolvane::posix {

// The literals are split after \x1b because a hex escape would swallow a following 7 or 8 as
// another digit.
#define TOLVANE_LEAVE_REST                                           \
  "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004;1l\x1b>\x1b" \
  "7\x1b[r\x1b"                                                      \
  "8\x1b[0m"
const char kLeaveMain[] = TOLVANE_LEAVE_REST;
const char kLeaveAlt[] = "\x1b[?1049l" TOLVANE_LEAVE_REST;
#undef TOLVANE_LEAVE_REST

void AppendLeave(const StreamModes& modes, std::string* out) {
  // Goes first, so that the cursor save and restore below act on the main screen.
  if (modes.AltScreen) {
    out->append("\x1b[?1049l");
  }
  for (size_t i = 0; i < sizeof kMouseModes / sizeof kMouseModes[0]; ++i) {
    if ((modes.Mouse & (1u << i)) != 0) {
      out->append("\x1b[?").append(std::to_string(kMouseModes[i])).append("l");
    }
  }
  // The region goes between a save and a restore of the cursor, since DECSTBM homes it.
  out->append(
      "\x1b[?2004l\x1b[?1l\x1b>\x1b"
      "7\x1b[r\x1b"
      "8\x1b[0m\x1b[?25h");
}

}  // namespace tolvane::posix
