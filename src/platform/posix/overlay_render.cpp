#include "platform/posix/overlay_render.h"

#include <cstdio>

#include "platform/posix/title.h"

namespace tolvane::posix {

namespace {

void AppendCursorMove(int row, int col, std::string* out) {
  char move[32];
  int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, col + 1);
  if (n > 0 && n < static_cast<int>(sizeof move)) {
    out->append(move, static_cast<size_t>(n));
  }
}

// The runs in order; the cursor is moved only where a run does not go on from the last one.
void AppendRuns(const std::vector<PaintRun>& runs, int* row, int* col, std::string* out) {
  for (const PaintRun& run : runs) {
    if (run.Row != *row || run.Col != *col) {
      AppendCursorMove(run.Row, run.Col, out);
    }
    out->append(run.Sgr);
    if (run.LineDrawing) {
      out->append("\x1b(0");  // G0 is ASCII again after it, as the drawing began
      out->append(run.Text);
      out->append("\x1b(B");
    } else {
      out->append(run.Text);
    }
    *row = run.Row;
    *col = run.Col + run.Cells;
  }
}

// True when one of our runs covers the cell of the child's last character: printing it again
// there would punch a hole in our line.
bool UnderOurCells(const std::vector<PaintRun>& cells, const PendingWrap& glyph) {
  for (const PaintRun& run : cells) {
    if (run.Row == glyph.Row && run.Col <= glyph.Col && glyph.Col < run.Col + run.Cells) {
      return true;
    }
  }
  return false;
}

}  // namespace

void RenderRefresh(const RefreshFrame& frame, std::string* out) {
  const StreamModes& m = frame.Modes;
  bool drawing = !frame.Ghosts.empty() || !frame.Cells.empty();
  if (drawing) {
    bool openSync = !m.SyncUpdate;
    bool hideCursor = m.CursorVisible;
    bool otherG0 = m.G0[0] != 'B' || m.G0[1] != '\0';
    if (openSync) {
      out->append("\x1b[?2026h");
    }
    if (hideCursor) {
      out->append("\x1b[?25l");
    }
    out->append(
        "\x1b"
        "7");
    if (m.Insert) {
      out->append("\x1b[4l");
    }
    if (m.Origin) {
      out->append("\x1b[?6l");
    }
    if (otherG0) {
      out->append("\x1b(B");
    }
    if (m.Shift != 0) {
      out->append("\x0f");
    }

    int row = -1;
    int col = -1;
    AppendRuns(frame.Ghosts, &row, &col, out);
    AppendRuns(frame.Cells, &row, &col, out);

    if (m.Shift == 1) {
      out->append("\x0e");
    }
    if (m.Shift == 2) {
      out->append("\x1bn");
    }
    if (m.Shift == 3) {
      out->append("\x1bo");
    }
    if (otherG0) {
      out->append("\x1b(");
      out->append(m.G0);
    }
    if (m.Origin) {
      out->append("\x1b[?6h");
    }
    // The child's last character again, in the child's pen and sets, which DECRC and the lines
    // above gave back. With the wrap pending, at its cell (with DECOM back on, rows count from the
    // top margin); else one cell left of the cursor, with insert mode still off, or the character
    // would push its row to the right.
    int wrapRow = m.Origin ? frame.Wrap.Row - (m.ScrollTop - 1) : frame.Wrap.Row;
    bool rewrap = frame.ReprintGlyph && frame.Wrap.Set && wrapRow >= 0;
    bool rejoin = frame.ReprintGlyph && frame.Wrap.Glyph && !UnderOurCells(frame.Cells, frame.Wrap);
    if (m.Insert && !rejoin) {
      out->append("\x1b[4h");
    }
    out->append(
        "\x1b"
        "8");
    if (rewrap) {
      AppendCursorMove(wrapRow, frame.Wrap.Col, out);
      out->append(frame.Wrap.Bytes, frame.Wrap.Length);
    } else if (rejoin) {
      out->append("\x1b[D");
      out->append(frame.Wrap.Bytes, frame.Wrap.Length);
      if (m.Insert) {
        out->append("\x1b[4h");
      }
    }
    if (hideCursor) {
      out->append("\x1b[?25h");
    }
    if (openSync) {
      out->append("\x1b[?2026l");
    }
  }
  if (frame.HasTitle) {
    AppendTitleSequence(frame.Title, frame.Utf8Terminal, out);
  }
}

}  // namespace tolvane::posix
