// One chunk of the child's output, fed to the stream tracker and the screen model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/screen_model.h"
#include "platform/posix/stream_tracker.h"

namespace tolvane::posix {

// The cursor's pending wrap after the child printed into the last column. A drawing of ours loses
// it on some terminals (DECRC does not bring it back there), so a forced drawing prints the same
// character again at its cell afterwards.
struct PendingWrap {
  bool Set;
  int Row, Col;   // the cell where that character stands (its left half when wide)
  char Bytes[8];  // its bytes as the child sent them
  uint8_t Length;
};

// Feeds the tracker, then the model. When the chunk ends with a printable character, the model
// is fed in two parts around it, and the cursor before and after it tells whether it landed in
// the last column with the wrap pending.
void FeedChildOutput(const char* data, size_t length, StreamTracker* tracker, ScreenModel* model,
                     PendingWrap* wrap);

}  // namespace tolvane::posix
