/*
 * Gives each test object its own directory under the system's temporary one, named from clock
 * ticks mixed with a random number plus a counter for this process.
 */
#include "support/temp_files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>

namespace tolvane::fake {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}();
  dir_ = std::filesystem::temp_directory_path() /
         ("tolvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::filesystem::path file = dir_ / name;
  std::ofstream out(file, std::ios::binary);
  out << content;
  return file.string();
}

std::string TempDir::Path(const std::string& name) const { return (dir_ / name).string(); }

}  // namespace tolvane::fake
