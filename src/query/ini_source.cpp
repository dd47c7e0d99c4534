// The bytes of a settings file, found as this platform's reader finds it: on POSIX through the
// portable reader's own file lookup, on Windows as the Windows reader looks (a name without a
// directory in the Windows directory).
#include <cstdio>
#include <string>

#include "platform/portable/codepage.h"
#include "platform/portable/profile_file.h"
#include "query/ini_scan.h"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#endif

namespace tolvane::query {

namespace {

// Loads a settings file whole into a string and decides which encoding the scan is told.
// LoadIniSource has one body per platform: the Windows one builds the path, reads the bytes and
// looks for a BOM itself, with Utf16ToUtf8 turning wide text into UTF-8, while the other takes the
// loaded text and its state from LoadProfile. Both end with the same guess for text without a BOM:
// bytes above ASCII that form valid UTF-8 are taken as UTF-8.
bool HasNonAscii(const std::string& text) {
  return portable::FirstNonAscii(text.data(), text.size()) < text.size();
}

#ifdef _WIN32

bool HasDirectoryPart(const char* file) {
  for (const char* c = file; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') {
      return true;
    }
  }
  return false;
}

// UTF-16 text (little or big endian) as UTF-8.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  // The condition needs a full pair of bytes, so an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto high = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    auto low = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    uint32_t unit = (static_cast<uint32_t>(high) << 8) | low;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      auto high2 = static_cast<unsigned char>(bytes[bigEndian ? i + 2 : i + 3]);
      auto low2 = static_cast<unsigned char>(bytes[bigEndian ? i + 3 : i + 2]);
      uint32_t next = (static_cast<uint32_t>(high2) << 8) | low2;
      if (next >= 0xDC00 && next < 0xE000) {
        // A high and a low surrogate join into one character: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The extra step of i skips the second unit, which would otherwise
        // be encoded again by itself.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        i += 2;
      }
    }
    char encoded[4];
    uint32_t size = codepage::EncodeUtf8(unit, encoded);
    out.append(encoded, size);
  }
  return out;
}

#endif

}  // namespace

SourceState LoadIniSource(const char* file, std::string* text, TextEncoding* encoding) {
  // Both outputs are reset before anything can fail, so a caller that gets kMissing or kUnreadable
  // finds empty text and kBytes.
  text->clear();
  *encoding = TextEncoding::kBytes;
#ifdef _WIN32
  std::string path = file;
  if (!HasDirectoryPart(file)) {
    char windows[MAX_PATH];
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    // A length of 0 is a failure and one of MAX_PATH or more means that the buffer was too small;
    // the name is then opened as given.
    if (length > 0 && length < MAX_PATH) {
      path = std::string(windows, length) + "\\" + file;
    }
  }
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    return errno == ENOENT ? SourceState::kMissing : SourceState::kUnreadable;
  }
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
    text->append(chunk, n);
  }
  static_cast<void>(std::fclose(stream));  // only read from
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text->erase(0, 3);
    *encoding = TextEncoding::kUtf8;
  } else if (text->compare(0, 2, "\xFF\xFE") == 0 || text->compare(0, 2, "\xFE\xFF") == 0) {
    *text = Utf16ToUtf8(text->substr(2), (*text)[0] == '\xFE');
    *encoding = TextEncoding::kUtf16;
  } else if (HasNonAscii(*text) && portable::IsValidUtf8(text->data(), text->size())) {
    *encoding = TextEncoding::kUtf8;
  }
  return SourceState::kRead;
#else
  portable::ProfileText loaded = portable::LoadProfile(file);
  if (loaded.state == portable::FileState::kMissing) {
    return SourceState::kMissing;
  }
  if (loaded.state == portable::FileState::kFailed) {
    return SourceState::kUnreadable;
  }
  text->assign(loaded.data, static_cast<size_t>(loaded.end - loaded.data));
  if (loaded.encoding == portable::Encoding::kUtf8 ||
      (HasNonAscii(*text) && portable::IsValidUtf8(text->data(), text->size()))) {
    *encoding = TextEncoding::kUtf8;
  }
  return SourceState::kRead;
#endif
}

}  // namespace tolvane::query
