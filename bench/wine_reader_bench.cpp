// Under Wine: the place search of a miss with the Windows profile reader (GetPrivateProfileStringA,
// which keeps parsed copies of recently read files) and with the portable reader built for
// Windows, on the same two files in the same run; and the one-pass search (SearchIniKeys) against
// the Windows reader key by key, both when the files were dated anew before the search and when
// they were searched just before, unchanged. Beside them, the floor of any reader without a
// cache: the 16 opens and whole-file reads alone, and the same with one memchr pass each; and the
// jump-scan sketch (jump_scan.h) on the same reads. All take
// turns round by round, the one that goes first changing each round; the medians are printed.
//
// Usage: wine_reader_bench [rounds [directory]]
// Prints one "name value" line per figure.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jump_scan.h"
#include "place_table.h"
#include "platform/portable/profile_reader.h"

namespace {

using tolvane::bench::kMissKeys;

constexpr uint32_t kEntries = 6 * tolvane::bench::kNetsPerZone * tolvane::bench::kNodesPerNet;
constexpr DWORD kPlaceCapacity = 199;
constexpr char kAbsent[] = "\"";

using ReadFunction = DWORD (*)(const char* section, const char* key, const char* defaultText,
                               char* buffer, DWORD capacity, const char* file);

DWORD ReadWindows(const char* section, const char* key, const char* defaultText, char* buffer,
                  DWORD capacity, const char* file) {
  return GetPrivateProfileStringA(section, key, defaultText, buffer, capacity, file);
}

DWORD ReadPortable(const char* section, const char* key, const char* defaultText, char* buffer,
                   DWORD capacity, const char* file) {
  return tolvane::portable::ReadIniText(section, key, defaultText, buffer, capacity, file);
}

// The 8 keys of the miss, each read layered as the program reads it: the main file with the
// absence marker as the default, then the additional file. Returns the characters found.
DWORD MissSearch(ReadFunction read, const std::string& main, const std::string& additional) {
  char place[kPlaceCapacity + 1];
  DWORD found = 0;
  for (const char* key : kMissKeys) {
    read("City", key, kAbsent, place, kPlaceCapacity, main.c_str());
    if (std::strcmp(place, kAbsent) == 0) {
      found += read("City", key, "", place, kPlaceCapacity, additional.c_str());
    } else {
      found += 1;
    }
  }
  return found;
}

DWORD WindowsSearch(const std::string& main, const std::string& additional) {
  return MissSearch(ReadWindows, main, additional);
}

DWORD PortableSearch(const std::string& main, const std::string& additional) {
  return MissSearch(ReadPortable, main, additional);
}

// The program's place search on POSIX: one call for the 8 keys over both files, which keeps the
// files and the section's index while they are unchanged.
DWORD OnePassSearch(const std::string& main, const std::string& additional) {
  char place[kPlaceCapacity + 1];
  int32_t index = tolvane::portable::SearchIniKeys("City", kMissKeys, 8, place, kPlaceCapacity,
                                                   main.c_str(), additional.c_str());
  return index < 0 ? 0 : 1;
}

// Opens and reads a whole file through the C runtime, as the portable reader does.
size_t ReadWhole(const std::string& path, std::vector<char>* buffer) {
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    return 0;
  }
  struct _stat64 status {};
  size_t total = 0;
  if (_fstat64(fd, &status) == 0) {
    auto size = static_cast<size_t>(status.st_size);
    if (buffer->size() < size) {
      buffer->resize(size);
    }
    while (total < size) {
      int got = _read(fd, buffer->data() + total, static_cast<unsigned>(size - total));
      if (got <= 0) {
        break;
      }
      total += static_cast<size_t>(got);
    }
  }
  _close(fd);
  return total;
}

std::vector<char> fileBuffer;

// The 16 reads of a search without any scan.
DWORD ReadsOnly(const std::string& main, const std::string& additional) {
  for (int i = 0; i < 16; ++i) {
    ReadWhole(i % 2 == 0 ? main : additional, &fileBuffer);
  }
  return 0;
}

// The 16 reads, each followed by one memchr pass over the file.
DWORD ReadsAndMemchr(const std::string& main, const std::string& additional) {
  DWORD found = 0;
  for (int i = 0; i < 16; ++i) {
    size_t length = ReadWhole(i % 2 == 0 ? main : additional, &fileBuffer);
    found += std::memchr(fileBuffer.data(), '\0', length) != nullptr ? 1 : 0;
  }
  return found;
}

// The 16 reads, each scanned by the jump-scan sketch for its key.
DWORD JumpSketch(const std::string& main, const std::string& additional) {
  DWORD found = 0;
  for (const char* key : kMissKeys) {
    for (const std::string* path : {&main, &additional}) {
      size_t length = ReadWhole(*path, &fileBuffer);
      found += tolvane::bench::JumpFindValue(fileBuffer.data(), length, "City", key).data != nullptr
                   ? 1
                   : 0;
    }
  }
  return found;
}

// Before a timed search, the files are either dated anew (both readers must read them again) or
// searched once untimed (both readers have them kept).
enum class Files { kAsTheyAre, kChanged, kKept };

struct Contender {
  const char* name;
  DWORD (*run)(const std::string& main, const std::string& additional);
  Files files;
  double first;
  std::vector<double> times;
};

// Dates both files anew, each time to another second of an hour ago.
void Redate(const std::string& main, const std::string& additional) {
  static int step = 0;
  ++step;
  for (const std::string* path : {&main, &additional}) {
    std::error_code error;
    auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(
        *path, now - std::chrono::hours(1) + std::chrono::seconds(step), error);
  }
}

double Milliseconds(const Contender& contender, const std::string& main,
                    const std::string& additional, DWORD* found) {
  if (contender.files == Files::kChanged) {
    Redate(main, additional);
  } else if (contender.files == Files::kKept) {
    *found = contender.run(main, additional);
  }
  auto start = std::chrono::steady_clock::now();
  *found = contender.run(main, additional);
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Writes a table and dates it an hour back: the Windows reader reuses its parsed copy only of a
// file last written more than two seconds ago.
bool WriteOldTable(const std::string& path) {
  if (tolvane::bench::WritePlaceTable(path, kEntries) == 0) {
    return false;
  }
  std::error_code error;
  auto written = std::filesystem::last_write_time(path, error);
  if (!error) {
    std::filesystem::last_write_time(path, written - std::chrono::hours(1), error);
  }
  return !error;
}

std::string FullPath(const std::string& name) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full, length) : name;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  if (rounds < 1) {
    rounds = 1;
  }
  std::string directory = argc > 2 ? argv[2] : ".";
  std::string main = FullPath(directory + "\\bench-city.ini");
  std::string additional = FullPath(directory + "\\bench-add.ini");
  if (!WriteOldTable(main) || !WriteOldTable(additional)) {
    std::fprintf(stderr, "cannot write the place tables in %s\n", directory.c_str());
    return 1;
  }
  Contender contenders[] = {{"windows", WindowsSearch, Files::kKept, 0, {}},
                            {"portable", PortableSearch, Files::kAsTheyAre, 0, {}},
                            {"reads_only", ReadsOnly, Files::kAsTheyAre, 0, {}},
                            {"reads_memchr", ReadsAndMemchr, Files::kAsTheyAre, 0, {}},
                            {"jump_sketch", JumpSketch, Files::kAsTheyAre, 0, {}},
                            {"windows_changed", WindowsSearch, Files::kChanged, 0, {}},
                            {"onepass_changed", OnePassSearch, Files::kChanged, 0, {}},
                            {"onepass_kept", OnePassSearch, Files::kKept, 0, {}}};
  constexpr int kCount = sizeof contenders / sizeof contenders[0];
  DWORD found = 0;
  bool answered = false;
  // The first search of each: the Windows reader parses both files and keeps them.
  for (Contender& contender : contenders) {
    contender.first = Milliseconds(contender, main, additional, &found);
    answered = answered || found != 0;
  }
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < kCount; ++turn) {
      Contender& contender = contenders[(round + turn) % kCount];
      contender.times.push_back(Milliseconds(contender, main, additional, &found));
      answered = answered || found != 0;
    }
  }
  DeleteFileA(main.c_str());
  DeleteFileA(additional.c_str());
  if (answered) {
    std::fprintf(stderr, "a key of the miss search answered\n");
    return 1;
  }
  std::printf("entries %u\n", kEntries);
  std::printf("file_bytes %llu\n", static_cast<unsigned long long>(fileBuffer.size()));
  std::printf("rounds %d\n", rounds);
  for (const Contender& contender : contenders) {
    std::printf("%s_first_ms %.3f\n", contender.name, contender.first);
    std::printf("%s_median_ms %.3f\n", contender.name, Median(contender.times));
    std::printf("%s_min_ms %.3f\n", contender.name,
                *std::min_element(contender.times.begin(), contender.times.end()));
  }
  return 0;
}
