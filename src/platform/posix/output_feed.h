// One chunk of the child's output, fed to the stream tracker and the screen model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/screen_model.h"
#include "platform/posix/stream_tracker.h"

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

// Feeds the tracker, then the model. When the chunk ends with a printable character, the model
// is fed in two parts around it, and the cursor before and after it tells whether it landed in
// the last column with the wrap pending.
void FeedChildOutput(const char* data, size_t length, StreamTracker* tracker, ScreenModel* model,
                     PendingWrap* wrap);

}  // namespace tolvane::posix
