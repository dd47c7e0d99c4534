/*
 * Ties a uniquely named directory to an object's lifetime, claimed on construction and emptied
 * depth-first on destruction with failures ignored, and adds small path and file helpers.
 */
#include "scratch_directory.h"

#include <atomic>

namespace tolvane::testing_win32 {

namespace {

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
      // DeleteFileA refuses a read-only file, so that attribute is cleared first.
      SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(entry);
      } else {
        DeleteFileA(entry.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Succeeds only on an empty directory, hence after the loop and the closing of the search
  // handle.
  RemoveDirectoryA(path.c_str());
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  static std::atomic<unsigned> serial{0};
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  for (;;) {
    path_ = std::string(temp) + "tolvane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(serial++);
    // Fails when the name exists, perhaps left by an earlier process with the same id; the next
    // serial is then tried.
    if (CreateDirectoryA(path_.c_str(), nullptr)) {
      return;
    }
  }
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(path_); }

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program(path, length);
  // Drops the separator too: C:\t\a.exe gives C:\t.
  return program.substr(0, program.find_last_of("\\/"));
}

bool FileExists(const std::string& path) {
  // A directory counts as well.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CreateEmptyFile(const std::string& path) {
  // CREATE_ALWAYS truncates an existing file; the unshared handle is closed at once so others can
  // open it.
  CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace tolvane::testing_win32
