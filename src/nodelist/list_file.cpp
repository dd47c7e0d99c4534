#include "nodelist/list_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nodelist/zip_reader.h"

namespace tolvane::nodelist {

bool ReadListFile(const std::string& path, std::string* text, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);
  }
  bool failed = std::ferror(file) != 0;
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

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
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

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t end = text.find('\x1a');
  if (end == std::string::npos) {
    end = text.size();
  }
  size_t at = 0;
  while (at < end) {
    size_t stop = at;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') {
      ++stop;
    }
    lines.emplace_back(text, at, stop - at);
    if (stop < end && text[stop] == '\r' && stop + 1 < end && text[stop + 1] == '\n') {
      ++stop;
    }
    at = stop + 1;
  }
  return lines;
}

}  // namespace tolvane::nodelist
