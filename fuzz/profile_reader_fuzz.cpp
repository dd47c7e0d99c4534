// The portable INI reader on any file bytes with any section, key, default and capacity.
//
// Input: one request line "capacity|section|key|default|file", then the file's bytes. A section
// or key of "<null>" asks for the list of sections or of keys; the file name (default
// "./fuzz.ini") is confined to the scratch directory, where the bytes are written as fuzz.ini.
//
// Invariants: nothing is written past the count's terminator (past count + 1 for a list), the
// count is below the capacity, a value read is a text of exactly count characters, the same read
// gives the same answer, a read with a smaller buffer gives a prefix of the read with room for
// everything (all of it when two more characters fit), and the number read answers its default
// only when the value text is empty. The place search in one pass (SearchIniKeys) answers as the
// same search key by key, with the file as the main file and as the additional one, and again
// from its kept copy (the file is dated anew for each input, so that the copy is never stale).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_platform.h"
#include "platform/portable/profile_reader.h"

namespace {

using tolvane::fuzz::FirstLine;
using tolvane::fuzz::LeadingNumber;
using tolvane::portable::ReadIniInt;
using tolvane::portable::ReadIniText;

constexpr unsigned char kCanary = 0xA5;
constexpr int64_t kMaxCapacity = 70000;

void CheckAt(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, #condition)

struct Request {
  uint32_t capacity;
  std::string section, key, defaultText, file;
  bool sectionGiven, keyGiven;
};

Request ParseRequest(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 4) {
    size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      break;
    }
    fields.emplace_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  fields.emplace_back(line.substr(start));
  fields.resize(5);
  Request r;
  int64_t capacity = LeadingNumber(fields[0], 64);
  r.capacity = static_cast<uint32_t>((capacity < 0 ? -capacity : capacity) % (kMaxCapacity + 1));
  r.sectionGiven = fields[1] != "<null>";
  r.keyGiven = fields[2] != "<null>";
  r.section = fields[1].c_str();  // names end at a NUL, as C texts do
  r.key = fields[2].c_str();
  r.defaultText = fields[3].c_str();
  r.file = fields[4].empty() ? "./fuzz.ini" : fields[4].c_str();
  return r;
}

// One read into a buffer of exactly the capacity, canary-filled, with its own invariants.
std::string Read(const Request& r, uint32_t capacity, uint32_t* count) {
  std::unique_ptr<char[]> buffer(new char[capacity == 0 ? 1 : capacity]);
  std::memset(buffer.get(), kCanary, capacity == 0 ? 1 : capacity);
  const char* file = tolvane::fuzz::ConfinedName(r.file.c_str());
  *count = ReadIniText(r.sectionGiven ? r.section.c_str() : nullptr,
                       r.keyGiven ? r.key.c_str() : nullptr, r.defaultText.c_str(),
                       capacity == 0 ? nullptr : buffer.get(), capacity, file);
  if (capacity == 0) {
    Check(*count == 0);
    return std::string();
  }
  // capacity 0 with a real buffer must write nothing either
  unsigned char probe = kCanary;
  Check(ReadIniText("s", "k", "d", reinterpret_cast<char*>(&probe), 0, file) == 0 &&
        probe == kCanary);

  Check(*count < capacity);
  Check(buffer[*count] == '\0');
  bool list = !r.sectionGiven || !r.keyGiven;
  size_t untouchedFrom = *count + (list ? 2 : 1);
  for (size_t i = untouchedFrom; i < capacity; ++i) {
    Check(static_cast<unsigned char>(buffer[i]) == kCanary);
  }
  if (!list) {
    Check(std::memchr(buffer.get(), '\0', *count) == nullptr);
  }
  return std::string(buffer.get(), *count);
}

// The layered search key by key, as the core reads one key at a time: the index that answers and
// its text, or -1.
std::pair<int32_t, std::string> ByKey(const char* section, const char* const* keys, uint32_t count,
                                      uint32_t capacity, const char* main, const char* add) {
  std::vector<char> buffer(capacity + 1, '\0');
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t got = 0;
    if (add[0] == '\0') {
      got = ReadIniText(section, keys[i], "", buffer.data(), capacity, main);
    } else {
      got = ReadIniText(section, keys[i], "\"", buffer.data(), capacity, main);
      if (std::strcmp(buffer.data(), "\"") == 0) {
        got = ReadIniText(section, keys[i], "", buffer.data(), capacity, add);
      }
    }
    if (got > 0) {
      return {static_cast<int32_t>(i), std::string(buffer.data(), got)};
    }
  }
  return {-1, std::string()};
}

std::pair<int32_t, std::string> OnePass(const char* section, const char* const* keys,
                                        uint32_t count, uint32_t capacity, const char* main,
                                        const char* add) {
  std::vector<char> buffer(capacity + 1, '\0');
  int32_t index =
      tolvane::portable::SearchIniKeys(section, keys, count, buffer.data(), capacity, main, add);
  return {index, index < 0 ? std::string() : std::string(buffer.data())};
}

void CheckSearch(const Request& r) {
  static int64_t stamp = 1000000;
  const char* file = tolvane::fuzz::ConfinedName(r.file.c_str());
  timespec times[2] = {{++stamp, 0}, {stamp, 0}};
  utimensat(AT_FDCWD, "fuzz.ini", times, 0);
  std::string wider = r.key + "*";
  const char* keys[] = {r.key.c_str(), wider.c_str(), "*"};
  uint32_t capacity = r.capacity < 2 ? 2 : (r.capacity > 400 ? 400 : r.capacity);
  for (int kept = 0; kept < 2; ++kept) {
    Check(OnePass(r.section.c_str(), keys, 3, capacity, file, "") ==
          ByKey(r.section.c_str(), keys, 3, capacity, file, ""));
    Check(OnePass(r.section.c_str(), keys, 3, capacity, "./absent.ini", file) ==
          ByKey(r.section.c_str(), keys, 3, capacity, "./absent.ini", file));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tolvane::fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view bytes;
  Request r = ParseRequest(FirstLine(input, &bytes));
  tolvane::fuzz::WriteFile("fuzz.ini", bytes.data(), bytes.size());

  uint32_t count = 0;
  std::string value = Read(r, r.capacity, &count);
  uint32_t again = 0;
  Check(Read(r, r.capacity, &again) == value && again == count);

  bool list = !r.sectionGiven || !r.keyGiven;
  if (!list && r.capacity > 0) {
    auto roomy = static_cast<uint32_t>(bytes.size() + r.defaultText.size() + 8);
    uint32_t whole = 0;
    std::string all = Read(r, roomy, &whole);
    Check(all.compare(0, value.size(), value) == 0);
    if (whole + 2 < r.capacity) {
      Check(value == all);
    }

    uint32_t text = 0;
    Read(Request{30, r.section, r.key, "", r.file, true, true}, 30, &text);
    const char* file = tolvane::fuzz::ConfinedName(r.file.c_str());
    int32_t first = ReadIniInt(r.section.c_str(), r.key.c_str(), 12345, file);
    int32_t second = ReadIniInt(r.section.c_str(), r.key.c_str(), -777, file);
    if (text == 0) {
      Check(first == 12345 && second == -777);
    } else {
      Check(first == second);
    }
    CheckSearch(r);
  }
  return 0;
}
