// nodeview: a small full-screen program that looks like the node display of a network mail
// program. It shows two node addresses at column 44 of rows 2 and 3, changes them every few
// seconds, leaves row 5 free for a companion's status line and ends on 'q'.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "screen_layout.h"
#include "terminal.h"

namespace nodeview {
namespace {

// Time between two updates of the ticker.
constexpr double kTickSeconds = 0.2;

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text->append(chunk, n);
  }
  const bool failed = std::ferror(file) != 0;
  static_cast<void>(std::fclose(file));  // only read from: nothing to lose
  return !failed;
}

void Draw(const std::vector<TextRun>& runs) {
  for (const TextRun& run : runs) {
    PutText(run.Row, run.Col, run.Text, run.Style);
  }
}

int Usage(const std::string& message) {
  // Standard error is the last place to tell; if it fails there is nowhere else.
  static_cast<void>(
      std::fprintf(stderr, "nodeview: %s\nTry 'nodeview --help'.\n", message.c_str()));
  return 2;
}

// The address list of the file and of the command line, or the built-in one.
bool CollectEntries(const Options& options, std::vector<AddressEntry>* entries,
                    std::string* error) {
  if (!options.AddressFile.empty()) {
    std::string text;
    if (!ReadWholeFile(options.AddressFile, &text)) {
      *error = "cannot read the address file '" + options.AddressFile + "'";
      return false;
    }
    std::string why;
    if (!ParseAddressFile(text, entries, &why)) {
      *error = options.AddressFile + ": " + why;
      return false;
    }
  }
  if (!EntriesFromArguments(options.Addresses, options.Pairs, entries, error)) {
    return false;
  }
  if (entries->empty()) {
    if (!options.AddressFile.empty()) {
      *error = "the address file '" + options.AddressFile + "' holds no address";
      return false;
    }
    *entries = DefaultEntries();
  }
  return true;
}

// The display loop: frames change at their interval, the ticker at its own, keys and resizes as
// they come. Returns the exit code.
int Run(const Options& options, const std::vector<AddressEntry>& entries) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto secondsSinceStart = [start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const bool endSet = options.EndAfterSeconds > 0.0;

  OpenTerminal(options.AlternateScreen, "NodeView - node display");
  ScreenSize size = TerminalSize();
  HeaderState header{FrameAt(entries, 0), 0, entries.size(), options.IntervalSeconds,
                     options.ExitCode};
  TickerState ticker{0.0, options.IntervalSeconds, -1.0, 0, 0, 0};
  Draw(ScreenRuns(header, size));

  double nextChange = options.IntervalSeconds;
  double nextTick = 0.0;
  for (;;) {
    const double now = secondsSinceStart();
    if (endSet && now >= options.EndAfterSeconds) {
      break;
    }
    bool drawn = false;
    if (now >= nextChange) {
      ++header.FrameNumber;
      header.Shown = FrameAt(entries, header.FrameNumber);
      Draw(AddressRuns(header, size));
      nextChange += options.IntervalSeconds;
      if (nextChange <= now) {
        nextChange = now + options.IntervalSeconds;
      }
      drawn = true;
    }
    if (now >= nextTick) {
      ticker.ElapsedSeconds = now;
      ticker.NextChangeSeconds = nextChange - now;
      ticker.EndInSeconds = endSet ? options.EndAfterSeconds - now : -1.0;
      ++ticker.Ticks;
      Draw(TickerRuns(ticker, size));
      nextTick += kTickSeconds;
      if (nextTick <= now) {
        nextTick = now + kTickSeconds;
      }
      drawn = true;
    }
    if (drawn) {
      FlushScreen();
    }

    double wake = std::min(nextTick, nextChange);
    if (endSet) {
      wake = std::min(wake, options.EndAfterSeconds);
    }
    const int milliseconds = std::max(1, static_cast<int>(std::ceil((wake - now) * 1000.0)));
    const Event event = WaitForEvent(milliseconds);
    switch (event.Kind) {
      case EventKind::kKey:
        if (event.Key == 'q' || event.Key == 'Q') {
          CloseTerminal();
          return options.ExitCode;
        }
        ++ticker.KeyCount;
        ticker.LastKey = event.Key;
        nextTick = secondsSinceStart();  // show the key at once
        break;
      case EventKind::kResize:
        size = TerminalSize();
        ClearScreen();
        Draw(ScreenRuns(header, size));
        nextTick = secondsSinceStart();
        break;
      case EventKind::kSignal:
        EndBySignal(event.Signal);
      case EventKind::kTimeout:
        break;
    }
  }
  CloseTerminal();
  return options.ExitCode;
}

}  // namespace
}  // namespace nodeview

int main(int argc, char** argv) {
  nodeview::Options options;
  std::string error;
  if (!nodeview::ParseOptions(argc, argv, &options, &error)) {
    return nodeview::Usage(error);
  }
  if (options.ShowHelp) {
    return std::fputs(nodeview::UsageText(), stdout) < 0 ? 1 : 0;
  }
  std::vector<nodeview::AddressEntry> entries;
  if (!nodeview::CollectEntries(options, &entries, &error)) {
    return nodeview::Usage(error);
  }
  return nodeview::Run(options, entries);
}
