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
  // The size first, so that the bytes are read in one piece into a buffer of that size.
  std::string bytes;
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

namespace {

// The first position of the byte at or after from, before end; end when there is none.
size_t Next(const char* data, size_t from, size_t end, char byte) {
  const void* found = std::memchr(data + from, byte, end - from);
  return found == nullptr ? end : static_cast<size_t>(static_cast<const char*>(found) - data);
}

}  // namespace

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 64 + 16);
  size_t end = text.find('\x1a');
  if (end == std::string_view::npos) {
    end = text.size();
  }
  const char* data = text.data();
  // The next LF and the next CR, each searched for again only once passed.
  size_t lf = Next(data, 0, end, '\n');
  size_t cr = Next(data, 0, end, '\r');
  size_t at = 0;
  while (at < end) {
    if (lf < at) {
      lf = Next(data, at, end, '\n');
    }
    if (cr < at) {
      cr = Next(data, at, end, '\r');
    }
    size_t stop = lf < cr ? lf : cr;
    lines.emplace_back(data + at, stop - at);
    if (stop < end && data[stop] == '\r' && stop + 1 < end && data[stop + 1] == '\n') {
      ++stop;
    }
    at = stop + 1;
  }
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace tolvane::nodelist
