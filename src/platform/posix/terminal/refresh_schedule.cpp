/*
 * Paces a pending refresh: MarkDue starts it, Attempt permits drawing or postpones nextTry_, and
 * Timeout gives the time left until that try or the deadline.
 */
#include "platform/posix/terminal/refresh_schedule.h"

namespace tolvane::posix {

void RefreshSchedule::BeginWait(int64_t now, uint32_t milliseconds) {
  deadline_ = now + milliseconds;
}

void RefreshSchedule::MarkDue(int64_t now) {
  // Repeated calls must not move dueAt_, or Limit would never run out.
  if (!due_) {
    due_ = true;
    dueAt_ = now;
    nextTry_ = now;
    fragileSeen_ = false;
  }
}

RefreshStep RefreshSchedule::Attempt(int64_t now, StreamSafety safety, uint32_t episode) {
  switch (safety) {
    case StreamSafety::kSafe:
      return RefreshStep::kDraw;
    case StreamSafety::kFragile:
      if (!fragileSeen_ || episode != episode_) {
        fragileSeen_ = true;
        episode_ = episode;
        fragileSince_ = now;
      }
      // With the defaults, due at 0 and a new episode at 2700, Cap alone would wait until 3700;
      // Limit forces drawing from 3000.
      if (now >= fragileSince_ + timing_.Cap || now >= dueAt_ + timing_.Limit) {
        return RefreshStep::kDrawForced;
      }
      nextTry_ = now + timing_.FragileRetry;
      return RefreshStep::kWait;
    case StreamSafety::kUnsafe:
      break;
  }
  // Unsafe tries are never forced, even past Limit, and leave fragileSince_ running.
  nextTry_ = now + timing_.UnsafeRetry;
  return RefreshStep::kWait;
}

int64_t RefreshSchedule::Timeout(int64_t now) const {
  int64_t until = deadline_;
  if (due_ && nextTry_ < until) {
    until = nextTry_;
  }
  return until > now ? until - now : 0;
}

}  // namespace tolvane::posix
