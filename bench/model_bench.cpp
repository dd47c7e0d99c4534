// The screen model alone, fed the kinds of child output that the throughput benchmark relays
// (frames, log lines, UTF-8 text, newline-heavy numbers), in the relay's 64 KiB reads: the model
// by itself, and the stream tracker with the model as the model's thread feeds them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace {

constexpr size_t kStreamBytes = size_t{4} << 20;
constexpr size_t kRead = 65536;

std::string Frames() {
  std::string s;
  for (long long frame = 0; s.size() < kStreamBytes; ++frame) {
    for (int row = 1; row <= 24; ++row) {
      char move[32];
      std::snprintf(move, sizeof move, "\x1b[%d;1H\x1b[%d;4%dm", row, 30 + row % 8, row % 8);
      s += move;
      for (int col = 0; col < 80; ++col) {
        s += static_cast<char>('a' + (frame + row + col) % 26);
      }
    }
  }
  return s;
}

std::string Logs() {
  std::string s;
  for (long long line = 0; s.size() < kStreamBytes; ++line) {
    char head[64];
    std::snprintf(head, sizeof head, "\x1b[2m12:%02lld:%02lld\x1b[0m \x1b[3%lldmINFO\x1b[0m ",
                  line / 60 % 60, line % 60, line % 7 + 1);
    s += head;
    s += std::string(57, static_cast<char>('a' + line % 26));
    s += "\r\n";
  }
  return s;
}

std::string Utf8() {
  std::string s;
  const std::string line =
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac "
      "\xd0\xbc\xd0\xb8\xd1\x80 \xe4\xb8\x96\xe7\x95\x8c ";
  while (s.size() < kStreamBytes) {
    for (int k = 0; k < 4; ++k) {
      s += line;
    }
    s += "\r\n";
  }
  return s;
}

std::string Lines() {
  std::string s;
  for (long long n = 1; s.size() < kStreamBytes; ++n) {
    s += std::to_string(n);
    s += '\n';
  }
  return s;
}

const std::string& Stream(int kind) {
  static const std::string streams[] = {Frames(), Logs(), Utf8(), Lines()};
  return streams[kind];
}

const char* const kNames[] = {"frames", "logs", "utf8", "lines"};

void ModelAlone(benchmark::State& state) {
  const std::string& s = Stream(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    tolvane::posix::ScreenModel model(25, 80);
    for (size_t at = 0; at < s.size(); at += kRead) {
      model.Feed(s.data() + at, s.size() - at < kRead ? s.size() - at : kRead);
    }
    benchmark::DoNotOptimize(model.Rows());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

void TrackerAndModel(benchmark::State& state) {
  const std::string& s = Stream(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    tolvane::posix::ScreenModel model(25, 80);
    tolvane::posix::StreamTracker tracker;
    tolvane::posix::PendingWrap wrap{};
    for (size_t at = 0; at < s.size(); at += kRead) {
      tolvane::posix::FeedChildOutput(s.data() + at, s.size() - at < kRead ? s.size() - at : kRead,
                                      &tracker, &model, &wrap, false);
    }
    benchmark::DoNotOptimize(model.Rows());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

BENCHMARK(ModelAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(TrackerAndModel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
