// A fresh directory for the files of one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tolvane::testing {

class TempDir {
 public:
  TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    const unsigned tag = std::random_device{}();
    for (int attempt = 0;; ++attempt) {
      path_ = base / ("tolvane-portable-" + std::to_string(tag) + "-" + std::to_string(attempt));
      if (std::filesystem::create_directory(path_)) {
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The full name of a file in the directory.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // Writes the bytes as the file's whole content and returns its full name.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tolvane::testing
