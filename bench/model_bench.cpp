// The screen model alone on the throughput streams (stream_text.h): the bytes fed in writes of
// 64 KiB, as the relay hands them to the model's thread, at 80x24 and (for the scrolling streams)
// at 500x200; then the stream tracker with the model, as the model's thread feeds them. Bytes per
// second is the figure; the model's thread must keep up with the relay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "stream_text.h"

namespace {

using tolvane::bench::StreamKind;

constexpr long long kStreamBytes = 8 << 20;
constexpr size_t kWrite = 65536;

const std::string& Stream(StreamKind kind) {
  static std::string texts[4];
  std::string& text = texts[static_cast<int>(kind)];
  if (text.empty()) {
    text = tolvane::bench::StreamText(kind, kStreamBytes);
  }
  return text;
}

void BM_ModelFeed(benchmark::State& state, StreamKind kind, int rows, int cols) {
  const std::string& text = Stream(kind);
  tolvane::posix::ScreenModel model(rows, cols);
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += kWrite) {
      model.Feed(text.data() + at, std::min(kWrite, text.size() - at));
    }
    tolvane::posix::ModelCell cell{};
    benchmark::DoNotOptimize(model.Cell(2, 44, &cell));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_TrackerAndModel(benchmark::State& state, StreamKind kind, int rows, int cols) {
  const std::string& text = Stream(kind);
  tolvane::posix::ScreenModel model(rows, cols);
  tolvane::posix::StreamTracker tracker;
  tolvane::posix::PendingWrap wrap{};
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += kWrite) {
      tolvane::posix::FeedChildOutput(text.data() + at, std::min(kWrite, text.size() - at),
                                      &tracker, &model, &wrap, false);
    }
    tolvane::posix::ModelCell cell{};
    benchmark::DoNotOptimize(model.Cell(2, 44, &cell));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_ModelFeed, frames_80x24, StreamKind::kFrames, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelFeed, lines_80x24, StreamKind::kLines, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelFeed, logs_80x24, StreamKind::kLogs, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelFeed, utf8_80x24, StreamKind::kUtf8, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelFeed, logs_500x200, StreamKind::kLogs, 200, 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelFeed, utf8_500x200, StreamKind::kUtf8, 200, 500)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_TrackerAndModel, frames_80x24, StreamKind::kFrames, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackerAndModel, lines_80x24, StreamKind::kLines, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackerAndModel, logs_80x24, StreamKind::kLogs, 24, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackerAndModel, utf8_80x24, StreamKind::kUtf8, 24, 80)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
