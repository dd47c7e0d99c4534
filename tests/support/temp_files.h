// Temporary settings files for tests, removed with the directory that holds them.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::fake {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes a file (bytes as given) and returns its full path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string Path(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace tolvane::fake
