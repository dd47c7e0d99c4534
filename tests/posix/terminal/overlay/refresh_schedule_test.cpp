// The refresh schedule with a clock of the test's own.
#include "platform/posix/terminal/refresh_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"

namespace tolvane::posix {
namespace {

// The wait covers 500 ms from 1000, so it is over at 1500 itself but not at 1499. Past the end the
// timeout stays at 0 and does not go negative.
TEST(RefreshSchedule, AWaitEndsAfterItsTimeAndAShorterRetryWakesItFirst) {
  RefreshSchedule schedule;
  schedule.BeginWait(1000, 500);
  EXPECT_FALSE(schedule.WaitOver(1000));
  EXPECT_FALSE(schedule.WaitOver(1499));
  EXPECT_TRUE(schedule.WaitOver(1500));
  EXPECT_EQ(schedule.Timeout(1000), 500);
  EXPECT_EQ(schedule.Timeout(1400), 100);
  EXPECT_EQ(schedule.Timeout(1600), 0);
  EXPECT_FALSE(schedule.Due());
  EXPECT_FALSE(schedule.TryNow(1000));
  // Due at 1490 comes before the wait's end at 1500, so 10 ms are left at 1480, not 20. The unsafe
  // attempt then sets a retry 10 ms on, at 1500.
  schedule.MarkDue(1490);
  EXPECT_EQ(schedule.Timeout(1480), 10);
  EXPECT_EQ(schedule.Attempt(1490, StreamSafety::kUnsafe), RefreshStep::kWait);
  EXPECT_EQ(schedule.Timeout(1490), 10);
  EXPECT_EQ(schedule.Timeout(1495), 5);
}

struct Try {
  int64_t Now;
  StreamSafety Safety;
  // A new value starts a new cap of 1000 ms: state 1 met at 1000 is forced at 2000, but state 2
  // first met at 1700 is forced at 2700. New saves cannot put the drawing off without end: a
  // refresh waiting since 1000 is forced at 4000, though state 4, met at 3700, would have had
  // until 4700.
  uint32_t Episode;  // which fragile state the stream is in (the child's count of saves)
  RefreshStep Step;
  // After kWait this is the retry delay, 10 ms for unsafe and 20 ms for fragile. After a drawing
  // it is the rest of the wait, for example 6000 - 1020 = 4980.
  int64_t Timeout;  // until the next event, after the attempt
};

struct ScheduleCase {
  const char* Name;
  std::vector<Try> Tries;
};

constexpr StreamSafety kSafe = StreamSafety::kSafe;
constexpr StreamSafety kUnsafe = StreamSafety::kUnsafe;
constexpr StreamSafety kFragile = StreamSafety::kFragile;
constexpr RefreshStep kWait = RefreshStep::kWait;
constexpr RefreshStep kDraw = RefreshStep::kDraw;
constexpr RefreshStep kForced = RefreshStep::kDrawForced;

// The wait runs from 1000 to 6000 and the refresh falls due at 1000.
const ScheduleCase kCases[] = {
    {"safe at once", {{1000, kSafe, 0, kDraw, 5000}}},
    {"unsafe: tried again every 10 ms until the stream is whole",
     {{1000, kUnsafe, 0, kWait, 10}, {1010, kUnsafe, 0, kWait, 10}, {1020, kSafe, 0, kDraw, 4980}}},
    {"fragile: every 20 ms, then drawn anyway at the cap",
     {{1000, kFragile, 1, kWait, 20},
      {1020, kFragile, 1, kWait, 20},
      {1980, kFragile, 1, kWait, 20},
      {2000, kFragile, 1, kForced, 4000}}},
    {"unsafe is never forced, even past the cap",
     {{1000, kFragile, 1, kWait, 20},
      {2000, kUnsafe, 1, kWait, 10},
      {2010, kFragile, 1, kForced, 3990}}},
    {"fragile, then safe before the cap",
     {{1000, kFragile, 1, kWait, 20}, {1020, kSafe, 1, kDraw, 4980}}},
    {"a fragile state first met behind an unsafe spell has its cap from then",
     {{1000, kUnsafe, 1, kWait, 10},
      {1500, kFragile, 1, kWait, 20},
      {2480, kFragile, 1, kWait, 20},
      {2500, kFragile, 1, kForced, 3500}}},
    {"the cursor saved again: the new save has a cap of its own",
     {{1000, kFragile, 1, kWait, 20},
      {1700, kFragile, 2, kWait, 20},
      {2000, kFragile, 2, kWait, 20},
      {2680, kFragile, 2, kWait, 20},
      {2700, kFragile, 2, kForced, 3300}}},
    {"an unsafe spell inside one fragile state does not begin another",
     {{1000, kFragile, 1, kWait, 20},
      {1500, kUnsafe, 1, kWait, 10},
      {2000, kFragile, 1, kForced, 4000}}},
    {"saved again and again: drawn anyway at the limit",
     {{1000, kFragile, 1, kWait, 20},
      {1900, kFragile, 2, kWait, 20},
      {2800, kFragile, 3, kWait, 20},
      {3700, kFragile, 4, kWait, 20},
      {3980, kFragile, 4, kWait, 20},
      {4000, kFragile, 4, kForced, 2000}}},
};

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTest, TriesFollowTheStream) {
  RefreshSchedule schedule;
  schedule.BeginWait(1000, 5000);
  schedule.MarkDue(1000);
  for (const Try& t : GetParam().Tries) {
    // A row's time must not lie before the retry time that the row above it set. Rows may jump
    // ahead, as from 1020 to 1980, but one that comes too early ends its case here.
    ASSERT_TRUE(schedule.TryNow(t.Now)) << GetParam().Name << " at " << t.Now;
    RefreshStep step = schedule.Attempt(t.Now, t.Safety, t.Episode);
    EXPECT_EQ(step, t.Step) << GetParam().Name << " at " << t.Now;
    if (step != RefreshStep::kWait) {
      // Done clears the due mark, so the timeout checked below counts to the end of the wait and
      // no longer to a retry.
      schedule.Done();
      EXPECT_FALSE(schedule.Due());
    } else {
      EXPECT_FALSE(schedule.TryNow(t.Now + 1)) << "no try before the retry time";
    }
    EXPECT_EQ(schedule.Timeout(t.Now), t.Timeout) << GetParam().Name << " at " << t.Now;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScheduleTest, ::testing::ValuesIn(kCases), CaseName());

TEST(RefreshSchedule, TheNextWaitDoesNotRestartTheCapOfTheSameState) {
  RefreshSchedule schedule;
  schedule.BeginWait(1000, 500);
  schedule.MarkDue(1000);
  EXPECT_EQ(schedule.Attempt(1000, StreamSafety::kFragile), RefreshStep::kWait);
  // the wait ends, the next tick writes again and a new wait begins: the refresh is still due
  schedule.BeginWait(1500, 500);
  // Marking a refresh that is already due leaves its history alone. The fragile state was first
  // met at 1000, so the drawing is forced at 2000; a cap restarted by this second wait would still
  // give kWait then.
  schedule.MarkDue(1500);
  EXPECT_EQ(schedule.Attempt(1980, StreamSafety::kFragile), RefreshStep::kWait);
  EXPECT_EQ(schedule.Attempt(2000, StreamSafety::kFragile), RefreshStep::kDrawForced);
}

TEST(RefreshSchedule, AfterADrawingTheNextRefreshHasAFreshCap) {
  RefreshSchedule schedule;
  schedule.BeginWait(1000, 500);
  schedule.MarkDue(1000);
  EXPECT_EQ(schedule.Attempt(1000, StreamSafety::kSafe), RefreshStep::kDraw);
  schedule.Done();
  schedule.BeginWait(1600, 500);
  schedule.MarkDue(1600);
  EXPECT_EQ(schedule.Attempt(1600, StreamSafety::kFragile), RefreshStep::kWait);
  // The cap counts from 1600, where this refresh first met the fragile state. If time since the
  // first refresh at 1000 still counted, this attempt at 2580 would already be forced.
  EXPECT_EQ(schedule.Attempt(2580, StreamSafety::kFragile), RefreshStep::kWait);
  EXPECT_EQ(schedule.Attempt(2600, StreamSafety::kFragile), RefreshStep::kDrawForced);
}

}  // namespace
}  // namespace tolvane::posix
