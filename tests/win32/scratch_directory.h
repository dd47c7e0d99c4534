// Helpers of the Windows tests: a fresh directory of their own, and the programs beside them.
#pragma once

#include <windows.h>

#include <string>

namespace tolvane::testing_win32 {

// An empty directory under the temporary directory, removed with its files at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const char* name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// The directory of the running test program, where the build puts the test child too.
std::string ProgramDirectory();

bool FileExists(const std::string& path);
void CreateEmptyFile(const std::string& path);

// A program path as the first token of a command line: in quotes.
std::string Quoted(const std::string& path);

}  // namespace tolvane::testing_win32
