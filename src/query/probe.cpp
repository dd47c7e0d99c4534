/*
 * Runs the configured child on an unseen screen and reports on what that screen showed while it
 * ran. The command line and directory are printed first, then the child is checked and started,
 * and any failure there returns early with its own exit status. After that a loop lets the child
 * run for one RefreshTime, reads its screen and keeps it if its node rows are new. The child is
 * ended before the results are written, so the reports work from the kept copies alone.
 */
#include "query/probe.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/process.h"
#include "query/probe_platform.h"
#include "query/report_output.h"
#include "query/screen_report.h"
#include "supervisor/start_failure.h"

namespace tolvane::query {

namespace {

constexpr int kProbeRows = 25;
constexpr size_t kMostReports = 6;
constexpr int kExitNotAvailable = 2;

struct Sample {
  double Seconds;
  ScreenText Screen;
};

// Indexes rows 2 and 3 without a check, which relies on both screens having been read with
// kProbeRows rows.
bool SameNodeRows(const ScreenText& a, const ScreenText& b) {
  return a.Rows[2] == b.Rows[2] && a.Rows[3] == b.Rows[3];
}

std::string Seconds(double seconds) {
  char text[32];
  static_cast<void>(std::snprintf(text, sizeof text, "%.1f s", seconds));  // fits: 32 characters
  return text;
}

// tolvane's reason line for a child that does not start, without its line feeds.
std::string Reason(const platform::StartFailure& failure) {
  char line[kStartReasonCapacity];
  DescribeStartFailure(failure, line, kStartReasonCapacity);
  std::string text;
  for (const char* c = line; *c != '\0'; ++c) {
    if (*c != '\n') {
      text += *c;
    }
  }
  return text;
}

}  // namespace

int ProbeChild(double seconds, int columns) {
  const char* appDir = settings.AppDir[0] == '\0' ? nullptr : settings.AppDir;
  WriteLabel(0, "child", 17);
  WriteQuoted(settings.CommandLine);
  Write(appDir == nullptr ? " in the current directory\n" : " in ");
  if (appDir != nullptr) {
    WriteQuoted(appDir);
    Write("\n");
  }
  platform::StartFailure failure{};
  // With ChildSetupCut set the check is not made at all, and failure goes to Reason still zeroed.
  if (settings.ChildSetupCut || !platform::CheckChild(settings.CommandLine, appDir, &failure)) {
    Write(("the child does not start: " + Reason(failure) + "\n").c_str());
    return 1;
  }
  std::string why;
  ProbeStart start = StartProbeChild(settings.CommandLine, appDir, kProbeRows, columns, &why);
  if (start == ProbeStart::kUnavailable) {
    WriteUsageError("-probe is not available here: ", why.c_str());
    return kExitNotAvailable;
  }
  if (start == ProbeStart::kFailed) {
    Write(("the child does not start: " + why + "\n").c_str());
    return 1;
  }

  // Samples at every RefreshTime, as tolvane looks at the screen; a screen whose node rows are
  // those of the sample before adds nothing.
  using Clock = std::chrono::steady_clock;
  Clock::time_point begin = Clock::now();
  std::vector<Sample> samples;
  size_t taken = 0;
  bool running = true;
  double elapsed = 0;
  // The time is tested only between samples, so the last one may lie past the limit: 1 s with a
  // RefreshTime of 400 ms samples near 0.4, 0.8 and 1.2 s. A child that ends still gets one last
  // sample, since running is tested again only after the screen is read.
  while (running && elapsed < seconds) {
    running = RunProbeChild(settings.RefreshTime);
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    Sample sample{elapsed, ScreenText{}};
    ReadProbeScreen(&sample.Screen);
    SetScreenWidth(&sample.Screen, columns);
    ++taken;
    bool known = false;
    // Compares with every kept sample, so a screen that comes back is not kept twice: node rows A,
    // B, A leave two samples.
    for (const Sample& earlier : samples) {
      known = known || SameNodeRows(earlier.Screen, sample.Screen);
    }
    if (!known) {
      samples.push_back(sample);
    }
  }
  EndProbeChild();

  WriteLabel(0, "samples", 17);
  Write((std::to_string(taken) + " in " + Seconds(elapsed) + ", one every " +
         std::to_string(settings.RefreshTime) + " ms (RefreshTime); " +
         std::to_string(samples.size()) + (samples.size() == 1 ? " differs" : " differ") +
         " in rows 2 and 3" + (running ? "" : "; the child ended by itself") + "\n")
            .c_str());
  bool good = true;
  for (size_t i = 0; i < samples.size() && i < kMostReports; ++i) {
    Write(("\nsample at " + Seconds(samples[i].Seconds) + "\n").c_str());
    // ReportScreen stands before && so that it still runs, and prints, after an earlier sample has
    // failed.
    good = ReportScreen(samples[i].Screen) && good;
  }
  if (samples.size() > kMostReports) {
    Write(("\n(" + std::to_string(samples.size() - kMostReports) + " more samples are not shown)\n")
              .c_str());
  }
  return good ? 0 : 1;
}

}  // namespace tolvane::query
