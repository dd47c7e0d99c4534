// The place search on large tables with the portable INI reader, beside the least that any reader
// without a cache must do: go through the file once per read.
//
// A miss search is the program's own: the 8 keys of an address that nothing answers, each read
// layered (main file, then the additional file), 16 file reads in all. The floor beside it does
// 16 passes of memchr over the same two files: once as a reader must (open, read whole, one
// memchr, close) and once over bytes already in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "jump_scan.h"
#include "place_table.h"
#include "platform/portable/profile_reader.h"

namespace tolvane::bench {
namespace {

constexpr uint32_t kPlaceCapacity = 199;  // as the place search reads a key
constexpr int kReadsPerSearch = 16;

// The table of the goal: 6 zones of 200 nets of 84 nodes.
constexpr uint32_t kGoalEntries = 6 * kNetsPerZone * kNodesPerNet;

struct TableFiles {
  std::string main;
  std::string additional;
  uint64_t bytes;
};

std::string tableDirectory;

// Both files of a table, written the first time a benchmark asks for them: the main file and a
// copy as the additional file.
const TableFiles& Table(uint32_t entries) {
  static std::map<uint32_t, TableFiles> tables;
  auto found = tables.find(entries);
  if (found != tables.end()) {
    return found->second;
  }
  std::string stem = tableDirectory + "/city-" + std::to_string(entries);
  TableFiles files{stem + ".ini", stem + "-add.ini", 0};
  files.bytes = WritePlaceTable(files.main, entries);
  WritePlaceTable(files.additional, entries);
  return tables.emplace(entries, files).first->second;
}

void UseTable(const TableFiles& files) {
  CopyText(settings.IniFile, files.main.c_str());
  CopyText(settings.AddIniFile, files.additional.c_str());
}

// Reads a whole file as a reader without a cache must, into a buffer kept between calls.
size_t ReadWhole(const char* path, std::vector<char>* buffer) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  struct stat status {};
  size_t total = 0;
  if (fstat(fd, &status) == 0) {
    auto size = static_cast<size_t>(status.st_size);
    if (buffer->size() < size) {
      buffer->resize(size);
    }
    while (total < size) {
      ssize_t got = read(fd, buffer->data() + total, size - total);
      if (got <= 0) {
        break;
      }
      total += static_cast<size_t>(got);
    }
  }
  close(fd);
  return total;
}

void SetCounters(benchmark::State& state, const TableFiles& files, int reads) {
  state.counters["entries"] = static_cast<double>(state.range(0));
  state.counters["file_bytes"] = static_cast<double>(files.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reads *
                          static_cast<int64_t>(files.bytes));
}

void MissSearch(benchmark::State& state) {
  const TableFiles& files = Table(static_cast<uint32_t>(state.range(0)));
  UseTable(files);
  char place[kPlaceCapacity + 1];
  for (auto _ : state) {
    uint32_t found = 0;
    for (const char* key : kMissKeys) {
      found += ReadSettingText("City", key, "", place, kPlaceCapacity);
    }
    if (found != 0) {
      state.SkipWithError("a key of the miss search answered");
      break;
    }
    benchmark::DoNotOptimize(place);
  }
  SetCounters(state, files, kReadsPerSearch);
}

void MemchrFromFile(benchmark::State& state) {
  const TableFiles& files = Table(static_cast<uint32_t>(state.range(0)));
  std::vector<char> buffer;
  for (auto _ : state) {
    for (int i = 0; i < kReadsPerSearch; ++i) {
      const std::string& path = i % 2 == 0 ? files.main : files.additional;
      size_t length = ReadWhole(path.c_str(), &buffer);
      benchmark::DoNotOptimize(std::memchr(buffer.data(), '\0', length));
    }
  }
  SetCounters(state, files, kReadsPerSearch);
}

void MemchrInMemory(benchmark::State& state) {
  const TableFiles& files = Table(static_cast<uint32_t>(state.range(0)));
  std::vector<char> first;
  std::vector<char> second;
  size_t firstLength = ReadWhole(files.main.c_str(), &first);
  size_t secondLength = ReadWhole(files.additional.c_str(), &second);
  for (auto _ : state) {
    for (int i = 0; i < kReadsPerSearch; ++i) {
      bool even = i % 2 == 0;
      benchmark::DoNotOptimize(std::memchr(even ? first.data() : second.data(), '\0',
                                           even ? firstLength : secondLength));
    }
  }
  SetCounters(state, files, kReadsPerSearch);
}

// Whether the jump-scan sketch finds what the reader finds, for about 100 entries spread over the
// table, the last one and the keys of the miss.
bool SketchAgrees(const TableFiles& files, uint32_t entries) {
  std::vector<char> text;
  size_t length = ReadWhole(files.main.c_str(), &text);
  std::vector<std::string> keys(std::begin(kMissKeys), std::end(kMissKeys));
  uint32_t step = entries / 100 > 0 ? entries / 100 : 1;
  for (uint32_t i = 0; i < entries; i += step) {
    keys.push_back(EntryAddress(i));
  }
  keys.push_back(EntryAddress(entries - 1));
  for (const std::string& key : keys) {
    char expected[kPlaceCapacity + 1];
    uint32_t count = portable::ReadIniText("City", key.c_str(), "", expected, kPlaceCapacity,
                                           files.main.c_str());
    ValueSpan found = JumpFindValue(text.data(), length, "City", key.c_str());
    if (found.length != count || std::memcmp(found.data, expected, count) != 0) {
      return false;
    }
  }
  return true;
}

// The miss search with the sketch: the same 16 whole-file reads, each scanned by jumps.
void JumpScanMiss(benchmark::State& state) {
  auto entries = static_cast<uint32_t>(state.range(0));
  const TableFiles& files = Table(entries);
  if (!SketchAgrees(files, entries)) {
    state.SkipWithError("the sketch and the reader disagree");
    return;
  }
  std::vector<char> buffer;
  for (auto _ : state) {
    size_t found = 0;
    for (const char* key : kMissKeys) {
      for (const std::string* path : {&files.main, &files.additional}) {
        size_t length = ReadWhole(path->c_str(), &buffer);
        found += JumpFindValue(buffer.data(), length, "City", key).data != nullptr ? 1 : 0;
      }
    }
    if (found != 0) {
      state.SkipWithError("a key of the miss search answered");
      break;
    }
  }
  SetCounters(state, files, kReadsPerSearch);
}

// A found key costs one read of the main file; the first entry is found at the top of the
// section, the last one after a scan of the whole table.
void Hit(benchmark::State& state, uint32_t index) {
  const TableFiles& files = Table(static_cast<uint32_t>(state.range(0)));
  UseTable(files);
  std::string key = EntryAddress(index);
  char place[kPlaceCapacity + 1];
  for (auto _ : state) {
    if (ReadSettingText("City", key.c_str(), "", place, kPlaceCapacity) == 0) {
      state.SkipWithError("the entry was not found");
      break;
    }
    benchmark::DoNotOptimize(place);
  }
  SetCounters(state, files, 1);
}

// The program's place search (one call for the 8 keys over both files, SearchIniKeys), with the
// files dated anew before each search (both read again and indexed) or unchanged (kept).
void OnePass(benchmark::State& state, bool changed) {
  const TableFiles& files = Table(static_cast<uint32_t>(state.range(0)));
  char place[kPlaceCapacity + 1];
  time_t stamp = time(nullptr) - 3600;
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      ++stamp;
      for (const std::string* path : {&files.main, &files.additional}) {
        timespec times[2] = {{stamp, 0}, {stamp, 0}};
        utimensat(AT_FDCWD, path->c_str(), times, 0);
      }
      state.ResumeTiming();
    }
    if (portable::SearchIniKeys("City", kMissKeys, 8, place, kPlaceCapacity, files.main.c_str(),
                                files.additional.c_str()) >= 0) {
      state.SkipWithError("a key of the miss search answered");
      break;
    }
    benchmark::DoNotOptimize(place);
  }
  SetCounters(state, files, changed ? 2 : 0);
}

void OnePassChanged(benchmark::State& state) { OnePass(state, true); }
void OnePassKept(benchmark::State& state) { OnePass(state, false); }

void HitFirst(benchmark::State& state) { Hit(state, 0); }
void HitLast(benchmark::State& state) { Hit(state, static_cast<uint32_t>(state.range(0)) - 1); }

void GrowthSizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t entries : {1000, 10000, 100000, 1000000}) {
    benchmark->Arg(entries);
  }
}

BENCHMARK(MissSearch)->Arg(kGoalEntries)->Apply(GrowthSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(MemchrFromFile)->Arg(kGoalEntries)->Apply(GrowthSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(MemchrInMemory)->Arg(kGoalEntries)->Apply(GrowthSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(JumpScanMiss)->Arg(kGoalEntries)->Apply(GrowthSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(HitFirst)->Arg(kGoalEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnePassChanged)->Arg(kGoalEntries)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(OnePassKept)->Arg(kGoalEntries)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(HitLast)->Arg(kGoalEntries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  char pattern[] = "/tmp/tolvane-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return 1;
  }
  tolvane::bench::tableDirectory = pattern;
  tolvane::ResetSettings();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(tolvane::bench::tableDirectory, ignored);
  return 0;
}
