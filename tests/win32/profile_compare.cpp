// Same reader, two implementations: replays every case of the profile-reader corpus through the
// system's GetPrivateProfileStringA / GetPrivateProfileIntA (the Windows platform's raw reads)
// and through the portable reader built for Windows, in a sandbox that holds the case files, and
// reports every case where the two answer differently.
//
//   win32_profile_compare CASES.tsv FILES_DIR
//
// Differences in the themes where the portable reader differs by design (path: no Windows
// directory; cache: it keeps none; encoding: it converts UTF-8 into the console's code page) and
// in the cases where Wine is known to answer otherwise than Windows (wine-todo: the portable
// reader follows Windows) are listed but do not fail. Cases where the system reader no longer
// gives the recorded answer are listed too: a Wine that behaves otherwise than the one recorded.
// Exit status: 0 when no other difference was found, 1 otherwise, 2 when the corpus is unusable.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../support/corpus_text.h"
#include "platform/portable/profile_reader.h"
#include "platform/profile.h"

namespace {

using tolvane::corpus::EscapeBytes;
using tolvane::corpus::Unescape;

// ---- the corpus's text form ---------------------------------------------------------------

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

struct Case {
  std::map<std::string, std::string> field;
  const std::string& operator[](const char* name) const {
    static const std::string kNone;
    auto it = field.find(name);
    return it == field.end() ? kNone : it->second;
  }
};

bool ReadCases(const std::string& path, std::vector<Case>* cases) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  std::vector<std::string> header;
  std::string line;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
      line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::vector<std::string> fields = SplitTabs(line);
    if (header.empty()) {
      header = fields;
      continue;
    }
    Case entry;
    for (size_t i = 0; i < header.size(); ++i) {
      entry.field[header[i]] = i < fields.size() ? fields[i] : std::string();
    }
    cases->push_back(entry);
  }
  std::fclose(file);
  return !header.empty();
}

// ---- the sandbox ----------------------------------------------------------------------------

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length == 0 || length >= sizeof full ? path : std::string(full, length);
}

// A full path in the long form, which names a file also when its name is that of a device.
std::string LongPath(const std::string& path) { return "\\\\?\\" + path; }

// Copies a directory tree; the copies are writable (the corpus files may be read-only).
bool CopyTree(const std::string& from, const std::string& to) {
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot list %s: error %lu\n", from.c_str(), GetLastError());
    return false;
  }
  bool copied = true;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    const std::string source = from + "\\" + name;
    const std::string target = to + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      copied = CopyTree(source, target) && copied;
    } else {
      // nul.ini is one of the case files: only its long form names the file.
      if (!CopyFileA(LongPath(source).c_str(), LongPath(target).c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy %s: error %lu\n", source.c_str(), GetLastError());
        copied = false;
      }
      SetFileAttributesA(LongPath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return copied;
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") {
        continue;
      }
      const std::string entry = path + "\\" + name;
      SetFileAttributesA(LongPath(entry).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(entry);
      } else {
        DeleteFileA(LongPath(entry).c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

// The files that the corpus puts into the Windows directory (for bare file names) are copied
// there for the run, unless a file of that name is there already, and removed at the end.
class WindowsDirectoryFiles {
 public:
  explicit WindowsDirectoryFiles(const std::string& from) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return;
    }
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        continue;
      }
      const std::string target = std::string(windows) + "\\" + found.cFileName;
      if (CopyFileA((from + "\\" + found.cFileName).c_str(), target.c_str(), TRUE)) {
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        placed_.push_back(target);
      } else {
        std::printf("note: %s exists already; left as it is\n", target.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  ~WindowsDirectoryFiles() {
    for (const std::string& file : placed_) {
      DeleteFileA(file.c_str());
    }
  }

 private:
  std::vector<std::string> placed_;
};

// ---- the calls ------------------------------------------------------------------------------

struct Answer {
  long long result;
  std::string written;  // S: the bytes the call wrote, escaped; otherwise "-"
  bool operator==(const Answer& other) const {
    return result == other.result && written == other.written;
  }
};

using TextReader = uint32_t (*)(const char*, const char*, const char*, char*, uint32_t,
                                const char*);

// Calls a string reader twice, over two different sentinel fills, to tell exactly which bytes it
// wrote (a byte equal to one sentinel shows as written in the other fill).
Answer ReadText(TextReader reader, const char* section, const char* key, const char* defaultText,
                uint32_t size, const char* file) {
  const size_t room = static_cast<size_t>(size) + 16;
  std::vector<unsigned char> first(room, 0xCC);
  std::vector<unsigned char> second(room, 0x33);
  const uint32_t result =
      reader(section, key, defaultText, reinterpret_cast<char*>(first.data()), size, file);
  const uint32_t again =
      reader(section, key, defaultText, reinterpret_cast<char*>(second.data()), size, file);
  size_t end = 0;
  for (size_t i = 0; i < room; ++i) {
    if (first[i] != 0xCC || second[i] != 0x33) {
      end = i + 1;
    }
  }
  for (size_t i = 0; i < end; ++i) {
    const bool inFirst = first[i] != 0xCC;
    const bool inSecond = second[i] != 0x33;
    if ((inFirst && inSecond && first[i] != second[i]) || result != again) {
      return Answer{result, "ERR:unstable"};
    }
    if (!inFirst) {
      first[i] = second[i];
    }
  }
  return Answer{result, EscapeBytes(first.data(), end)};
}

bool ParseTime(const std::string& text, FILETIME* time) {
  if (text.size() != 14) {
    return false;
  }
  auto number = [&](size_t at, size_t count) {
    return static_cast<WORD>(std::atoi(text.substr(at, count).c_str()));
  };
  SYSTEMTIME parts = {};
  parts.wYear = number(0, 4);
  parts.wMonth = number(4, 2);
  parts.wDay = number(6, 2);
  parts.wHour = number(8, 2);
  parts.wMinute = number(10, 2);
  parts.wSecond = number(12, 2);
  return SystemTimeToFileTime(&parts, time) != 0;
}

// The set-up steps of the cache cases: write a file anew, set its time, delete it.
long long RunSetup(const std::string& op, const char* file, const std::string& argument) {
  if (op == "PUT") {
    std::FILE* source = std::fopen(argument.c_str(), "rb");
    if (source == nullptr) {
      return 0;
    }
    std::string data;
    for (int c = std::fgetc(source); c != EOF; c = std::fgetc(source)) {
      data += static_cast<char>(c);
    }
    std::fclose(source);
    HANDLE target =
        CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      return 0;
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(target, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(target);
    return ok && written == data.size();
  }
  if (op == "TOUCH") {
    FILETIME time;
    HANDLE target = CreateFileA(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      return 0;
    }
    const BOOL ok = ParseTime(argument, &time) && SetFileTime(target, nullptr, nullptr, &time);
    CloseHandle(target);
    return ok;
  }
  if (op == "DEL") {
    return DeleteFileA(file) != 0;
  }
  if (op == "SLEEP") {
    Sleep(static_cast<DWORD>(std::atoi(argument.c_str())));
    return 1;
  }
  return -1;
}

bool AllowedToDiffer(const Case& c) {
  const std::string& theme = c["theme"];
  return theme == "path" || theme == "cache" || theme == "encoding" || c["evidence"] == "wine-todo";
}

std::string Show(const Answer& answer) {
  return "ret=" + std::to_string(answer.result) + " str=" + answer.written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32_profile_compare CASES.tsv FILES_DIR\n");
    return 2;
  }
  // Full paths first: the sandbox becomes the current directory, on another drive.
  const std::string casesPath = FullPath(argv[1]);
  const std::string filesPath = FullPath(argv[2]);
  std::vector<Case> cases;
  if (!ReadCases(casesPath, &cases) || cases.empty()) {
    std::fprintf(stderr, "cannot read the cases from %s\n", casesPath.c_str());
    return 2;
  }

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string sandbox =
      std::string(temp) + "tolvane-corpus-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(sandbox.c_str(), nullptr);
  const std::string cwd = sandbox + "\\cwd";  // the case path-09 relies on this name
  if (!CopyTree(filesPath + "\\cwd", cwd) || !SetCurrentDirectoryA(cwd.c_str())) {
    std::fprintf(stderr, "cannot make the sandbox %s from %s\n", cwd.c_str(), filesPath.c_str());
    RemoveTree(sandbox);
    return 2;
  }
  int failed = 0;
  int listed = 0;
  int equal = 0;
  int recordedDiffer = 0;
  int compared = 0;
  {
    WindowsDirectoryFiles windowsFiles(filesPath + "\\windir");
    std::printf("code pages: ANSI %u, OEM %u\n", GetACP(), GetOEMCP());
    for (const Case& c : cases) {
      const std::string& op = c["op"];
      std::string file = Unescape(c["file"]);
      const size_t marker = file.find("%CWD%");
      if (marker != std::string::npos) {
        file.replace(marker, 5, cwd);
      }
      const std::string section = Unescape(c["section"]);
      const std::string key = Unescape(c["key"]);
      const std::string defaultText = Unescape(c["default"]);
      const char* filePointer = c["file"] == "NULL" ? nullptr : file.c_str();
      const char* sectionPointer = c["section"] == "NULL" ? nullptr : section.c_str();
      const char* keyPointer = c["key"] == "NULL" ? nullptr : key.c_str();
      const char* defaultPointer = c["default"] == "NULL" ? nullptr : defaultText.c_str();

      Answer system{0, "-"};
      Answer portable{0, "-"};
      if (op == "S") {
        const auto size = static_cast<uint32_t>(std::strtoul(c["size"].c_str(), nullptr, 10));
        system = ReadText(tolvane::platform::ProfileReadText, sectionPointer, keyPointer,
                          defaultPointer, size, filePointer);
        portable = ReadText(tolvane::portable::ReadIniText, sectionPointer, keyPointer,
                            defaultPointer, size, filePointer);
      } else if (op == "I") {
        const int32_t fallback = std::atoi(defaultText.c_str());
        system.result =
            tolvane::platform::ProfileReadInt(sectionPointer, keyPointer, fallback, filePointer);
        portable.result =
            tolvane::portable::ReadIniInt(sectionPointer, keyPointer, fallback, filePointer);
      } else {
        if (RunSetup(op, filePointer, defaultText) != 1) {
          std::printf("SETUP FAILED %s %s %s\n", c["id"].c_str(), op.c_str(), file.c_str());
          ++failed;
        }
        continue;
      }
      ++compared;
      const Answer recorded{std::atoll(c["wine_ret"].c_str()), c["wine_str"]};
      if (!(system == recorded)) {
        ++recordedDiffer;
        std::printf("RECORDED %-12s the system reader gives %s, recorded %s\n", c["id"].c_str(),
                    Show(system).c_str(), Show(recorded).c_str());
      }
      if (system == portable) {
        ++equal;
        continue;
      }
      const bool allowed = AllowedToDiffer(c);
      (allowed ? listed : failed)++;
      std::printf("%s %-12s [%s, %s] %s %s [%s] %s: system %s, portable %s\n",
                  allowed ? "LISTED" : "DIFFER", c["id"].c_str(), c["theme"].c_str(),
                  c["evidence"].c_str(), op.c_str(), c["file"].c_str(), c["section"].c_str(),
                  c["key"].c_str(), Show(system).c_str(), Show(portable).c_str());
    }
  }
  SetCurrentDirectoryA(temp);
  RemoveTree(sandbox);
  std::printf(
      "%d cases compared: %d answered alike, %d differ where allowed (path, cache, encoding, "
      "wine-todo), %d differ elsewhere; %d system answers differ from the recorded ones\n",
      compared, equal, listed, failed, recordedDiffer);
  return failed == 0 ? 0 : 1;
}
