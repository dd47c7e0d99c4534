// Replays profile-reader cases against the portable INI reader, in the runner form that the
// reader corpus expects:  profile_runner CASES.tsv   (run in the corpus sandbox's directory)
//
// Each input line is  id op file section key default size  (tab-separated; escapes \\ \t \r \n
// \s \xHH; exactly NULL is a null pointer; %CWD% in the file is the current directory). Ops:
// S (read a text), I (read a number), PUT (copy file `default` to `file`), TOUCH (set the
// last-write time of `file` to `default`, YYYYMMDDhhmmss UTC), DEL (delete `file`), SLEEP.
// Each output line is  id ret str: for S every byte the call wrote, found with two sentinel fills.
// A bare file name is looked for in INIPROBE_WINDIR when that is set, as the Windows reader looks
// for it in the Windows directory.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/corpus_text.h"
#include "platform/portable/codepage.h"
#include "platform/portable/profile_reader.h"

namespace {

using tolvane::corpus::EscapeBytes;
using tolvane::corpus::Unescape;
using tolvane::portable::ReadIniInt;
using tolvane::portable::ReadIniText;

// The reader's file name for a case: %CWD% expanded, a bare name placed in INIPROBE_WINDIR.
std::string CaseFile(const std::string& field) {
  std::string file = Unescape(field);
  size_t at = file.find("%CWD%");
  if (at != std::string::npos) {
    char cwd[4096];
    file.replace(at, 5, getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".");
  }
  const char* windir = std::getenv("INIPROBE_WINDIR");
  if (windir != nullptr && !file.empty() && file.find_first_of("\\/") == std::string::npos) {
    file = std::string(windir) + "/" + file;
  }
  return file;
}

// A path for the runner's own file operations.
std::string PosixPath(std::string file) {
  for (char& c : file) {
    if (c == '\\') {
      c = '/';
    }
  }
  return file;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool Touch(const std::string& path, const std::string& stamp) {
  if (stamp.size() != 14) {
    return false;
  }
  auto part = [&](size_t at, size_t length) { return std::atoi(stamp.substr(at, length).c_str()); };
  int64_t days = DaysFromCivil(part(0, 4), part(4, 2), part(6, 2));
  int64_t seconds =
      days * 86400 + int64_t{part(8, 2)} * 3600 + int64_t{part(10, 2)} * 60 + part(12, 2);
  utimbuf times{};
  times.actime = static_cast<time_t>(seconds);
  times.modtime = static_cast<time_t>(seconds);
  return utime(path.c_str(), &times) == 0;
}

bool Put(const std::string& path, const std::string& source) {
  std::ifstream in(PosixPath(source), std::ios::binary);
  if (!in) {
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

// Two calls, buffers filled with 0xCC and 0x33: a byte differs from its sentinel in either run
// where the reader wrote it.
int64_t RunText(const char* section, const char* key, const char* defaultText, uint32_t size,
                const char* file, std::string* shown) {
  size_t room = static_cast<size_t>(size) + 16;
  std::vector<unsigned char> first(room, 0xCC);
  std::vector<unsigned char> second(room, 0x33);
  uint32_t firstCount =
      ReadIniText(section, key, defaultText, reinterpret_cast<char*>(first.data()), size, file);
  uint32_t secondCount =
      ReadIniText(section, key, defaultText, reinterpret_cast<char*>(second.data()), size, file);
  size_t written = 0;
  for (size_t i = 0; i < room; ++i) {
    if (first[i] != 0xCC || second[i] != 0x33) {
      written = i + 1;
    }
  }
  for (size_t i = 0; i < written; ++i) {
    bool inFirst = first[i] != 0xCC;
    bool inSecond = second[i] != 0x33;
    if (firstCount != secondCount || (inFirst && inSecond && first[i] != second[i])) {
      *shown = "ERR:unstable";
      return firstCount;
    }
    if (!inFirst) {
      first[i] = second[i];
    }
  }
  *shown = EscapeBytes(first.data(), written);
  return firstCount;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == '\t') {
    fields.emplace_back();
  }
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: profile_runner CASES.tsv\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 2;
  }
  std::cout << "#acp\t" << tolvane::codepage::Active() << "\n";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::vector<std::string> f = SplitTabs(line);
    f.resize(f.size() < 7 ? 7 : f.size());
    const std::string& id = f[0];
    const std::string& op = f[1];
    std::string file = CaseFile(f[2]);
    std::string section = Unescape(f[3]);
    std::string key = Unescape(f[4]);
    std::string defaultText = Unescape(f[5]);
    const char* filePtr = f[2] == "NULL" ? nullptr : file.c_str();
    const char* sectionPtr = f[3] == "NULL" ? nullptr : section.c_str();
    const char* keyPtr = f[4] == "NULL" ? nullptr : key.c_str();
    const char* defaultPtr = f[5] == "NULL" ? nullptr : defaultText.c_str();
    std::string shown = "-";
    int64_t result = 0;
    if (op == "S") {
      auto size = static_cast<uint32_t>(std::strtoul(f[6].c_str(), nullptr, 10));
      result = RunText(sectionPtr, keyPtr, defaultPtr, size, filePtr, &shown);
    } else if (op == "I") {
      result = ReadIniInt(sectionPtr, keyPtr, std::atoi(defaultText.c_str()), filePtr);
    } else if (op == "PUT") {
      result = Put(PosixPath(file), defaultText) ? 1 : 0;
    } else if (op == "TOUCH") {
      result = Touch(PosixPath(file), defaultText) ? 1 : 0;
    } else if (op == "DEL") {
      result = std::remove(PosixPath(file).c_str()) == 0 ? 1 : 0;
    } else if (op == "SLEEP") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(defaultText.c_str())));
      result = 1;
    } else {
      shown = "ERR:unknown-op";
    }
    std::cout << id << "\t" << result << "\t" << shown << "\n" << std::flush;
  }
  return 0;
}
