#include "platform/posix/terminal/overlay_render.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "platform/posix/terminal/title.h"

namespace tolvane::posix {

namespace {

// Bytes into the output buffer, never past its capacity.
struct Output {
  char* Data;
  uint32_t Capacity;
  uint32_t Length;

  void Bytes(const char* bytes, uint32_t count) {
    if (Length < Capacity) {
      Length += CopyText(Data + Length, Capacity - Length, bytes, count);
    }
  }
  void Text(const char* text) { Bytes(text, UINT32_MAX); }
};

void AppendCursorMove(int row, int col, Output* out) {
  char move[32];
  int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, col + 1);
  if (n > 0 && n < static_cast<int>(sizeof move)) {
    out->Bytes(move, static_cast<uint32_t>(n));
  }
}

// The runs in order; the cursor is moved only where a run does not go on from the last one.
void AppendRuns(const RunList& runs, int* row, int* col, Output* out) {
  for (const PaintRun& run : runs) {
    if (run.Row != *row || run.Col != *col) {
      AppendCursorMove(run.Row, run.Col, out);
    }
    out->Text(run.Sgr);
    if (run.LineDrawing) {
      out->Text("\x1b(0");  // G0 is ASCII again after it, as the drawing began
      out->Bytes(run.Text, run.TextLength);
      out->Text("\x1b(B");
    } else {
      out->Bytes(run.Text, run.TextLength);
    }
    *row = run.Row;
    *col = run.Col + run.Cells;
  }
}

// True when one of our runs covers the cell of the child's last character: printing it again
// there would punch a hole in our line.
bool UnderOurCells(const RunList& cells, const PendingWrap& glyph) {
  for (const PaintRun& run : cells) {
    if (run.Row == glyph.Row && run.Col <= glyph.Col && glyph.Col < run.Col + run.Cells) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool AddRun(RunList* runs, int row, int col, int cells, const char* sgr, const char* text,
            bool lineDrawing) {
  uint32_t length = TextLength(text, kRunTextCapacity);
  if (runs->Count > 0) {
    PaintRun& last = runs->Items[runs->Count - 1];
    if (last.Row == row && last.Col + last.Cells == col && std::strcmp(last.Sgr, sgr) == 0 &&
        last.LineDrawing == lineDrawing && last.TextLength + length < kRunTextCapacity) {
      last.Cells += cells;
      last.TextLength = AppendText(last.Text, text);
      return true;
    }
  }
  if (runs->Count == kMaxRuns || length >= kRunTextCapacity ||
      TextLength(sgr, kSgrCapacity) >= kSgrCapacity) {
    return false;
  }
  PaintRun& run = runs->Items[runs->Count++];
  run.Row = row;
  run.Col = col;
  run.Cells = cells;
  CopyText(run.Sgr, sgr);
  run.TextLength = CopyText(run.Text, text);
  run.LineDrawing = lineDrawing;
  return true;
}

uint32_t RenderRefresh(const RefreshFrame& frame, char* data, uint32_t capacity) {
  Output output{data, capacity, 0};
  Output* out = &output;
  const StreamModes& m = frame.Modes;
  bool drawing = !frame.Ghosts.empty() || !frame.Cells.empty();
  if (drawing) {
    bool openSync = !m.SyncUpdate;
    bool hideCursor = m.CursorVisible;
    bool otherG0 = m.G0[0] != 'B' || m.G0[1] != '\0';
    if (openSync) {
      out->Text("\x1b[?2026h");
    }
    if (hideCursor) {
      out->Text("\x1b[?25l");
    }
    // The terminal's saved slot is the child's while it holds a save: not ours to use then.
    bool keepSlot = m.SavedCursorOpen;
    if (!keepSlot) {
      out->Text(
          "\x1b"
          "7");
    }
    if (m.Insert) {
      out->Text("\x1b[4l");
    }
    if (m.Origin) {
      out->Text("\x1b[?6l");
    }
    if (otherG0) {
      out->Text("\x1b(B");
    }
    if (m.Shift != 0) {
      out->Text("\x0f");
    }

    int row = -1;
    int col = -1;
    AppendRuns(frame.Ghosts, &row, &col, out);
    AppendRuns(frame.Cells, &row, &col, out);

    if (m.Shift == 1) {
      out->Text("\x0e");
    }
    if (m.Shift == 2) {
      out->Text("\x1bn");
    }
    if (m.Shift == 3) {
      out->Text("\x1bo");
    }
    if (otherG0) {
      out->Text("\x1b(");
      out->Text(m.G0);
    }
    if (m.Origin) {
      out->Text("\x1b[?6h");
    }
    // The child's last character again, in the child's pen and sets, which DECRC and the lines
    // above gave back. With the wrap pending, at its cell (with DECOM back on, rows count from the
    // top margin); else one cell left of the cursor, with insert mode still off, or the character
    // would push its row to the right.
    int wrapRow = m.Origin ? frame.Wrap.Row - (m.ScrollTop - 1) : frame.Wrap.Row;
    bool rewrap = frame.ReprintGlyph && frame.Wrap.Set && wrapRow >= 0;
    bool rejoin = frame.ReprintGlyph && frame.Wrap.Glyph && !UnderOurCells(frame.Cells, frame.Wrap);
    if (m.Insert && !rejoin) {
      out->Text("\x1b[4h");
    }
    if (keepSlot) {
      // What DECRC would have given back, from the model: the pen, then the cursor (rows count
      // from the top margin with DECOM back on, which homed the cursor).
      out->Text(frame.Pen[0] != '\0' ? frame.Pen : "\x1b[0m");
      int cursorRow = m.Origin ? frame.CursorRow - (m.ScrollTop - 1) : frame.CursorRow;
      AppendCursorMove(cursorRow < 0 ? 0 : cursorRow, frame.CursorCol, out);
    } else {
      out->Text(
          "\x1b"
          "8");
    }
    if (rewrap) {
      AppendCursorMove(wrapRow, frame.Wrap.Col, out);
      out->Bytes(frame.Wrap.Bytes, frame.Wrap.Length);
    } else if (rejoin) {
      out->Text("\x1b[D");
      out->Bytes(frame.Wrap.Bytes, frame.Wrap.Length);
      if (m.Insert) {
        out->Text("\x1b[4h");
      }
    }
    if (hideCursor) {
      out->Text("\x1b[?25h");
    }
    if (openSync) {
      out->Text("\x1b[?2026l");
    }
  }
  if (frame.HasTitle && frame.Title != nullptr) {
    static char clean[kTitleCapacity];
    CleanTitle(frame.Title, frame.Utf8Terminal, clean, sizeof clean);
    out->Text("\x1b]2;");
    out->Text(clean);
    out->Text("\a");
  }
  return output.Length;
}

}  // namespace tolvane::posix
