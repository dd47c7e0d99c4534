// The bytes of one refresh: our cells and the repaired ghosts drawn on top of the child's screen
// in one burst that leaves the child's cursor, pen, modes and character sets as they were.
// A pure function of its input, so that it is tested on bytes alone.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/output_feed.h"
#include "platform/posix/stream_tracker.h"

namespace tolvane::posix {

// Cells side by side on one row that share one SGR sequence.
struct PaintRun {
  int Row, Col;      // 0-based
  int Cells;         // how many cells the text covers
  std::string Sgr;   // the whole sequence, ESC [ 0 ; ... m
  std::string Text;  // UTF-8 (or ASCII) characters
  bool LineDrawing;  // Text holds bytes of the DEC special graphics set, drawn with it in G0
};

struct RefreshFrame {
  StreamModes Modes;             // the child's modes at the moment of drawing
  std::vector<PaintRun> Ghosts;  // moved copies of our cells, repainted from the model
  std::vector<PaintRun> Cells;   // our own cells
  bool ReprintGlyph;             // the child's last character printed again after the drawing
  PendingWrap Wrap;              // that character
  bool HasTitle;
  std::string Title;  // UTF-8, control characters still in
  bool Utf8Terminal;
};

// Appends the refresh to out: nothing when the frame has no cells and no title.
void RenderRefresh(const RefreshFrame& frame, std::string* out);

}  // namespace tolvane::posix
