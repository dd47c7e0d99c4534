/*
 * Loads a file's bytes, read into memory or mapped, and cuts them into lines. LoadListFile tries
 * to map a plain file first and falls back to ReadListFile, which reads everything and unpacks a
 * zip. A ListText owns its bytes or its mapping, so views taken from it hold only while it lives.
 * WriteWholeFile replaces a file by way of a temporary one next to it.
 */
#include "nodelist/list_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nodelist/zip_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::nodelist {

bool ReadListFile(const std::string& path, std::string* text, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  // The size first, so that the bytes are read in one piece into a buffer of that size.
  std::string bytes;
  // A file that cannot seek gives -1 and is left whole to the chunk loop below.
  long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
  std::rewind(file);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  }
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);  // what grew since, or a file without a size (a pipe)
  }
  bool failed = std::ferror(file) != 0;
  // fclose stands first so that the file is closed even after a read error.
  failed = std::fclose(file) != 0 || failed;
  if (failed) {
    *error = "cannot read";
    return false;
  }
  if (!LooksLikeZip(bytes)) {
    *text = std::move(bytes);
    return true;
  }
  std::string name;
  if (!UnpackFirstFile(bytes, text, &name, error)) {
    return false;
  }
  return true;
}

ListText::ListText(const void* mapped, size_t size)
    : mapped_(mapped), mappedSize_(size), view_(static_cast<const char*>(mapped), size) {}

ListText::~ListText() {
#ifndef _WIN32
  if (mapped_ != nullptr) {
    munmap(const_cast<void*>(mapped_), mappedSize_);
  }
#endif
}

std::shared_ptr<const ListText> LoadListFile(const std::string& path, std::string* error) {
#ifndef _WIN32
  // A plain file is mapped with its pages present: no copy, and no page faults one by one.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat status {};
    void* mapped = MAP_FAILED;
    size_t size = 0;
    // Files of up to four bytes go to ReadListFile, so the zip test below has four bytes to look
    // at.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 4) {
      size = static_cast<size_t>(status.st_size);
      mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (mapped != MAP_FAILED) {
      auto text = std::make_shared<const ListText>(mapped, size);
      // For a zip, text goes out of scope after this test, which unmaps the file; ReadListFile
      // then reads it again and unpacks it.
      if (!LooksLikeZip(std::string(text->View().substr(0, 4)))) {
        return text;
      }
    }
  }
#endif
  std::string bytes;
  if (!ReadListFile(path, &bytes, error)) {
    return nullptr;
  }
  return std::make_shared<const ListText>(std::move(bytes));
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes the buffer, so a full disk may show only here; it runs even when fwrite fell
  // short.
  written = std::fclose(file) == 0 && written;
  if (written) {
#ifdef _WIN32
    (void)std::remove(path.c_str());  // the C runtime of Windows renames onto no existing file
#endif
    written = std::rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (!written) {
    (void)std::remove(temporary.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  // The views point into text and must not outlive it.
  ForEachLine(text, [&lines](std::string_view line, bool) { lines.push_back(line); });
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace tolvane::nodelist
