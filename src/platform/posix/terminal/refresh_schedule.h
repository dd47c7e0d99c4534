// When a timed wait ends and when, inside it, the waiting refresh is tried. Times are milliseconds
// on a monotonic clock, passed in, so that the schedule is tested with a clock of its own.
#pragma once

#include <cstdint>

namespace tolvane::posix {

// How the child's stream stands for a refresh.
enum class StreamSafety {
  kUnsafe,   // inside an escape sequence, a control string or a character: never draw
  kFragile,  // a state our drawing could disturb: wait, up to the cap
  kSafe,
};

enum class RefreshStep {
  kWait,  // not now: try again at NextTry
  kDraw,
  kDrawForced,  // drawn although the state is fragile, the cap having passed
};

// A fragile state is waited out for Cap from the first try that met it, or from a try that met
// another one (the child saved its cursor again): a state the child holds for less than Cap is
// not drawn over, however short the one before it left the wait. Limit bounds the wait of one
// refresh however often the child begins a new state.
struct RefreshTiming {
  int64_t UnsafeRetry = 10;
  int64_t FragileRetry = 20;
  int64_t Cap = 1000;    // after the current fragile state began
  int64_t Limit = 3000;  // after the refresh fell due
};

class RefreshSchedule {
 public:
  explicit RefreshSchedule(RefreshTiming timing = RefreshTiming{}) : timing_(timing) {}

  // A timed wait of milliseconds begins now.
  void BeginWait(int64_t now, uint32_t milliseconds);
  bool WaitOver(int64_t now) const { return now >= deadline_; }

  // A refresh waits to be drawn; it fell due at the first call since the last drawing.
  void MarkDue(int64_t now);
  bool Due() const { return due_; }
  bool TryNow(int64_t now) const { return due_ && now >= nextTry_; }

  // The refresh is tried now, with the stream as it stands. Episode tells fragile states apart:
  // a value other than the one of the last fragile try begins a new one.
  RefreshStep Attempt(int64_t now, StreamSafety safety, uint32_t episode = 0);

  // The refresh has been drawn, or dropped.
  void Done() { due_ = false; }

  // Milliseconds until the wait is over or the next try, whichever comes first (0 at the latest).
  int64_t Timeout(int64_t now) const;

 private:
  RefreshTiming timing_;
  int64_t deadline_ = 0;
  bool due_ = false;
  int64_t dueAt_ = 0;
  int64_t nextTry_ = 0;
  bool fragileSeen_ = false;  // a fragile state was met since the refresh fell due
  uint32_t episode_ = 0;      // the last one met
  int64_t fragileSince_ = 0;  // and when it was first met
};

}  // namespace tolvane::posix
