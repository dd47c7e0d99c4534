/*
 * Creates one temporary directory per process on first use, writes files into it and removes it at
 * normal exit; failing to create, open or write aborts.
 */
#include "scratch_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tolvane::fuzz {

namespace {

std::string scratchDirectory;

void RemoveScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

const std::string& EnterScratchDirectory() {
  if (scratchDirectory.empty()) {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/tolvane-fuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("scratch directory");
      std::abort();
    }
    scratchDirectory = pattern;
    // Registered after the string is constructed, so it runs before the string is destroyed.
    std::atexit(RemoveScratchDirectory);
  }
  return scratchDirectory;
}

std::string WriteFile(const char* name, const char* data, size_t length) {
  std::string path = EnterScratchDirectory() + "/" + name;
  // O_TRUNC keeps a shorter input from leaving the previous one's tail.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  while (length > 0) {
    // A write may be partial: 4 of 10 bytes taken leaves 6 for the next pass.
    ssize_t n = write(fd, data, length);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

}  // namespace tolvane::fuzz
