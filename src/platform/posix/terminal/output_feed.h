// One chunk of the child's output, fed to the stream tracker and the screen model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {

// The child's last character when nothing followed it. A drawing of ours takes away what the
// terminal knows of it: on some terminals the cursor's pending wrap after it in the last column
// (DECRC does not bring it back there), on others that a combining mark written next belongs to
// it (they join a mark only to the character written last). So a drawing prints the same
// character again afterwards: a forced one at its cell while the wrap is pending, and any one
// just left of the cursor when it is plain ASCII.
struct PendingWrap {
  bool Set;       // the wrap is pending
  int Row, Col;   // the cell where that character stands (its left half when wide)
  char Bytes[8];  // its bytes as the child sent them
  uint8_t Length;
  bool Glyph;  // no wrap pending, and it is one printable ASCII byte in ASCII, just left of the
               // cursor
};

// Feeds the tracker, which hands the model what it gets of the chunk in the same pass. When the
// chunk ends with a printable character, the cursor before and after it tells whether it landed
// in the last column with the wrap pending.
//
// The model is not fed a leading part of the chunk whose whole effect scrolls off the screen
// within the chunk: plain text (printable ASCII, CR, LF) up to a CR behind which the chunk's
// leading plain text holds at least 2 * rows - 1 line feeds before its last printable character,
// with the whole screen scrolling, no margins, no origin mode, no double-size row and nothing
// pending in the stream. From that CR on, both ways give column 0, no pending wrap and the same
// pen; rows - 1 line feeds bring the cursor to the bottom row either way, rows more push every
// differing row off, and the last character then sets the same cursor and the same glyph that a
// combining mark joins. The marks of our cells there scroll off too, so they are cleared.
// Returns how many bytes the model was not fed; with mayLeaveOut false it is fed every byte.
size_t FeedChildOutput(const char* data, size_t length, StreamTracker* tracker, ScreenModel* model,
                       PendingWrap* wrap, bool mayLeaveOut = true);

}  // namespace tolvane::posix
