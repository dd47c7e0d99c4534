// The window title on a terminal: no terminal can be asked for it, so it is the last title that
// the child or we set. Ours goes out as OSC 2 with the control characters taken out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {

// Saving the terminal's title at start and bringing it back at the end (xterm window ops).
constexpr char kTitlePush[] = "\x1b[22;0t";
constexpr char kTitlePop[] = "\x1b[23;0t";

// The title without control characters, into buffer: C0, DEL and the C1 range are dropped; a byte
// that is not part of valid UTF-8, or on a terminal that does not take UTF-8 any non-ASCII
// character, becomes '?'. Cut to capacity - 1 bytes at a character boundary and terminated;
// returns the length stored.
uint32_t CleanTitle(const char* title, bool utf8Terminal, char* buffer, uint32_t capacity);

// ESC ] 2 ; <clean title> BEL.
void AppendTitleSequence(const std::string& title, bool utf8Terminal, std::string* out);

// Copies the title into the buffer, cut to capacity - 1 bytes at a character boundary and
// terminated; returns the length stored.
uint32_t CopyTitle(const std::string& title, char* buffer, uint32_t capacity);

// The last title the child or we set.
class TitleKeeper {
 public:
  // Takes up a title that the child's output has set since the last call; true when it did.
  bool Track(const StreamTracker& tracker);
  void Set(const char* title) {
    current_ = title;
    ours_ = true;
  }
  const std::string& Current() const { return current_; }
  // The current title is one that we set, not the child's.
  bool Ours() const { return ours_; }

 private:
  std::string current_;
  bool ours_ = false;
  uint32_t seen_ = 0;
};

}  // namespace tolvane::posix
