// The bytes of one refresh: our cells and the repaired ghosts drawn on top of the child's screen
// in one burst that leaves the child's cursor, pen, modes and character sets as they were.
// A pure function of its input, so that it is tested on bytes alone.
#pragma once

#include <cstdint>

#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {

// How much one refresh holds. Runs merge while the row, the column and the SGR agree, so the
// status line takes a few runs; a refresh that would need more leaves the rest for the next one
// (ghost repair) or draws no more (our cells). The bytes of a full refresh fit in
// kRefreshCapacity, so rendering never cuts one.
constexpr uint32_t kMaxRuns = 512;          // of each kind, ghosts and our cells
constexpr uint32_t kRunTextCapacity = 128;  // bytes of one run's text, terminator included
constexpr uint32_t kTitleCapacity = 4352;   // the longest control string the tracker keeps, cleaned
constexpr uint32_t kRefreshCapacity =
    2 * kMaxRuns * (32 + kSgrCapacity + 6 + kRunTextCapacity) + 256 + kTitleCapacity;

// Cells side by side on one row that share one SGR sequence.
struct PaintRun {
  int Row, Col;                 // 0-based
  int Cells;                    // how many cells the text covers
  char Sgr[kSgrCapacity];       // the whole sequence, ESC [ 0 ; ... m
  char Text[kRunTextCapacity];  // UTF-8 (or ASCII) characters, terminated
  uint32_t TextLength;
  bool LineDrawing;  // Text holds bytes of the DEC special graphics set, drawn with it in G0
};

// The runs of one kind, in drawing order.
struct RunList {
  PaintRun Items[kMaxRuns];
  uint32_t Count;

  uint32_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  const PaintRun& operator[](uint32_t i) const { return Items[i]; }
  const PaintRun* begin() const { return Items; }
  const PaintRun* end() const { return Items + Count; }
};

// Adds a run; false when the list is full or a text does not fit.
bool AddRun(RunList* runs, int row, int col, int cells, const char* sgr, const char* text,
            bool lineDrawing);

struct RefreshFrame {
  StreamModes Modes;  // the child's modes at the moment of drawing
  RunList Ghosts;     // moved copies of our cells, repainted from the model
  RunList Cells;      // our own cells
  bool ReprintGlyph;  // the child's last character printed again after the drawing
  PendingWrap Wrap;   // that character
  // The child's cursor (0-based, on the screen) and pen as the model knows them: while the
  // child holds a saved cursor of its own (Modes.SavedCursorOpen), the drawing gives them back
  // from here instead of saving and restoring the cursor, so that the terminal's one saved slot
  // keeps the child's save however long it is held.
  int CursorRow, CursorCol;
  char Pen[kSgrCapacity];  // the whole SGR sequence
  bool HasTitle;
  const char* Title;  // UTF-8, control characters still in; read while rendering only
  bool Utf8Terminal;
};

// Writes the refresh into out (capacity bytes, kRefreshCapacity for any frame) and returns its
// length: 0 when the frame has no cells and no title.
uint32_t RenderRefresh(const RefreshFrame& frame, char* out, uint32_t capacity);

}  // namespace tolvane::posix
