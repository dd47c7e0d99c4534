#include "platform/portable/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/portable/codepage.h"

namespace tolvane::portable {
namespace {

// Buffers that every load on a thread reuses: they grow to the largest file read and stay, so
// loads after the first allocate nothing.
struct FileBuffers {
  std::string path;
  std::string asked;        // the name a kept load was asked for
  std::vector<char> bytes;  // the file as read
  std::vector<char> wide;   // a UTF-16 file re-encoded as UTF-8
};

FileBuffers& ThreadBuffers() {
  thread_local FileBuffers buffers;
  return buffers;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The name as opened: trailing blanks and dots are dropped, as Windows drops them, and '\'
// separates directories like '/'. False when no name is left.
bool BuildPath(const char* file, std::string* path) {
  size_t length = std::strlen(file);
  while (length > 0 && (file[length - 1] == ' ' || file[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    return false;
  }
  path->assign(file, length);
#ifndef _WIN32
  for (char& c : *path) {
    if (c == '\\') {
      c = '/';
    }
  }
#endif
  return true;
}

int OpenForReading(const char* path) {
  int flags = O_RDONLY;
#ifdef O_NONBLOCK
  flags |= O_NONBLOCK;  // a FIFO given as the file must not block the open
#endif
#ifdef O_NOCTTY
  flags |= O_NOCTTY;
#endif
#ifdef O_CLOEXEC
  flags |= O_CLOEXEC;
#endif
#ifdef O_BINARY
  flags |= O_BINARY;
#endif
  int fd = -1;
  do {
    fd = open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Windows file names ignore case: when the exact name is missing, the last component is looked
// for in its directory without regard to ASCII case. *directoryExists tells a missing file from a
// missing directory. The path is changed in place to the name found.
int OpenIgnoringCase(std::string* path, bool* directoryExists) {
  size_t slash = path->rfind('/');
  DIR* directory = nullptr;
  size_t baseStart = 0;
  if (slash == std::string::npos) {
    directory = opendir(".");
  } else if (slash == 0) {
    directory = opendir("/");
    baseStart = 1;
  } else {
    (*path)[slash] = '\0';
    directory = opendir(path->c_str());
    (*path)[slash] = '/';
    baseStart = slash + 1;
  }
  *directoryExists = directory != nullptr;
  if (directory == nullptr) {
    return -1;
  }
  char* base = &(*path)[baseStart];
  size_t baseLength = path->size() - baseStart;
  int fd = -1;
  while (const dirent* entry = readdir(directory)) {
    if (SameAsciiName(entry->d_name, std::strlen(entry->d_name), base, baseLength)) {
      CopyText(base, static_cast<uint32_t>(baseLength + 1), entry->d_name);
      fd = OpenForReading(path->c_str());
      break;
    }
  }
  closedir(directory);
  return fd;
}

size_t ReadWhole(int fd, size_t size, std::vector<char>* buffer) {
  if (buffer->size() < size) {
    buffer->resize(size);
  }
  size_t total = 0;
  while (total < size) {
    auto got = read(fd, buffer->data() + total, static_cast<unsigned>(size - total));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    total += static_cast<size_t>(got);
  }
  return total;
}

uint32_t Utf16Unit(const char* text, size_t index, bool littleEndian) {
  auto first = static_cast<unsigned char>(text[2 * index]);
  auto second = static_cast<unsigned char>(text[2 * index + 1]);
  return littleEndian ? (first | (second << 8)) : ((first << 8) | second);
}

// Re-encodes UTF-16 text as UTF-8, so that one scanner serves every file. A lone surrogate
// becomes U+FFFD; an odd last byte is dropped.
size_t Utf16ToUtf8(const char* text, size_t length, bool littleEndian, std::vector<char>* out) {
  size_t units = length / 2;
  if (out->size() < units * 3) {
    out->resize(units * 3);
  }
  size_t used = 0;
  for (size_t i = 0; i < units; ++i) {
    uint32_t codePoint = Utf16Unit(text, i, littleEndian);
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < units) {
      uint32_t low = Utf16Unit(text, i + 1, littleEndian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    used += codepage::EncodeUtf8(codePoint, out->data() + used);
  }
  return used;
}

// A UTF-8 BOM is skipped (Windows is reported to keep it as part of line 1; the Wine reader, and
// we, skip it); FF FE and FE FF mark UTF-16.
void Decode(const std::vector<char>& read, size_t length, FileBuffers* buffers, ProfileText* text) {
  const char* raw = read.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
  text->data = raw;
  text->end = raw + length;
  text->encoding = Encoding::kUtf8;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    text->data = raw + 3;
  } else if (length >= 2 &&
             ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    size_t used = Utf16ToUtf8(raw + 2, length - 2, bytes[0] == 0xFF, &buffers->wide);
    text->data = buffers->wide.data();
    text->end = text->data + used;
  } else {
    text->encoding = Encoding::kUndecided;
  }
}

// What tells one version of a file from another without reading it.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t seconds;
  int64_t nanoseconds;
};

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.seconds == b.seconds &&
         a.nanoseconds == b.nanoseconds;
}

FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                        static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtime),
                        0};
#if defined(__APPLE__)
  identity.nanoseconds = status.st_mtimespec.tv_nsec;
#elif !defined(_WIN32)
  identity.nanoseconds = status.st_mtim.tv_nsec;
#endif
  return identity;
}

// One kept file: the name asked for, the name it was found under, and its text.
struct KeptSlot {
  std::string asked;
  std::string found;
  FileIdentity identity{};
  std::vector<char> bytes;
  size_t dataOffset = 0;  // where the text lies in bytes
  size_t dataLength = 0;
  Encoding encoding = Encoding::kBytes;
  uint64_t version = 0;
  uint64_t lastUse = 0;
};

constexpr size_t kKeptSlots = 4;

struct KeptFiles {
  KeptSlot slots[kKeptSlots];
  uint64_t clock = 0;
  uint64_t lastVersion = 0;
};

KeptFiles& ThreadKept() {
  thread_local KeptFiles kept;
  return kept;
}

KeptProfile FromSlot(const KeptSlot& slot) {
  const char* data = slot.bytes.data() + slot.dataOffset;
  return KeptProfile{ProfileText{data, data + slot.dataLength, FileState::kRead, slot.encoding},
                     slot.version};
}

// The identity of the file under the name, or false when it is no regular file there.
bool StatRegular(const char* path, FileIdentity* identity) {
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  *identity = IdentityOf(status);
  return true;
}

// Whether the kept copy still stands for the file: the name still leads to the same file, and
// where it was found under another case, no file of the exact name has appeared since.
bool StillCurrent(const KeptSlot& slot) {
  FileIdentity now{};
  if (!StatRegular(slot.found.c_str(), &now) || !(now == slot.identity)) {
    return false;
  }
  if (slot.found != slot.asked) {
    struct stat status {};
    return stat(slot.asked.c_str(), &status) != 0 && errno == ENOENT;
  }
  return true;
}

// Loads the file into `into` (the thread's buffer when null).
ProfileText LoadWithIdentity(const char* file, FileIdentity* identity, std::vector<char>* into) {
  ProfileText text{nullptr, nullptr, FileState::kFailed, Encoding::kBytes};
  if (file == nullptr) {
    text.state = FileState::kMissing;
    return text;
  }
  FileBuffers& buffers = ThreadBuffers();
  if (!BuildPath(file, &buffers.path)) {
    return text;
  }
  int fd = OpenForReading(buffers.path.c_str());
  if (fd < 0) {
    if (errno != ENOENT) {
      return text;
    }
    bool directoryExists = false;
    fd = OpenIgnoringCase(&buffers.path, &directoryExists);
    if (fd < 0) {
      if (directoryExists) {
        text.state = FileState::kMissing;
      }
      return text;
    }
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<uint64_t>(status.st_size) > kMaxProfileBytes) {
    close(fd);
    return text;
  }
  *identity = IdentityOf(status);
#ifdef _WIN32
  // The kept copy is checked with stat, so it is dated with stat too: under Wine, fstat's answer
  // never matched stat's, and every search read the files again.
  struct stat byName {};
  if (stat(buffers.path.c_str(), &byName) == 0) {
    *identity = IdentityOf(byName);
  }
#endif
  std::vector<char>& target = into != nullptr ? *into : buffers.bytes;
  size_t length = ReadWhole(fd, static_cast<size_t>(status.st_size), &target);
  close(fd);
  text.state = FileState::kRead;
  Decode(target, length, &buffers, &text);
  return text;
}

}  // namespace

size_t FirstNonAscii(const char* text, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) {
      break;
    }
  }
  while (i < length && static_cast<unsigned char>(text[i]) < 0x80) {
    ++i;
  }
  return i;
}

bool IsValidUtf8(const char* text, size_t length) {
  size_t i = FirstNonAscii(text, length);
  while (i < length) {
    uint32_t codePoint = 0;
    size_t left = length - i;
    i += codepage::DecodeUtf8(text + i, left < 4 ? static_cast<uint32_t>(left) : 4, &codePoint);
    if (codePoint == codepage::kInvalidCodePoint) {
      return false;
    }
    i += FirstNonAscii(text + i, length - i);
  }
  return true;
}

bool SameAsciiName(const char* text, size_t length, const char* wanted, size_t wantedLength) {
  if (length != wantedLength) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    if (FoldAscii(text[i]) != FoldAscii(wanted[i])) {
      return false;
    }
  }
  return true;
}

ProfileText LoadProfile(const char* file) {
  FileIdentity ignored{};
  return LoadWithIdentity(file, &ignored, nullptr);
}

KeptProfile LoadKeptProfile(const char* file) {
  if (file == nullptr) {
    return KeptProfile{LoadProfile(nullptr), 0};
  }
  KeptFiles& kept = ThreadKept();
  std::string& asked = ThreadBuffers().asked;
  if (!BuildPath(file, &asked)) {
    return KeptProfile{LoadProfile(file), 0};
  }
  KeptSlot* slot = nullptr;
  for (KeptSlot& candidate : kept.slots) {
    if (candidate.version != 0 && candidate.asked == asked) {
      slot = &candidate;
      break;
    }
  }
  if (slot != nullptr && StillCurrent(*slot)) {
    slot->lastUse = ++kept.clock;
    return FromSlot(*slot);
  }
  if (slot == nullptr) {
    slot = &kept.slots[0];  // the one used longest ago: a file of the running search stays
    for (KeptSlot& candidate : kept.slots) {
      if (candidate.lastUse < slot->lastUse) {
        slot = &candidate;
      }
    }
  }
  // The file is read straight into the slot; its old text is given up whatever comes of it.
  slot->version = 0;
  FileIdentity identity{};
  ProfileText text = LoadWithIdentity(file, &identity, &slot->bytes);
  if (text.state != FileState::kRead) {
    return KeptProfile{text, 0};
  }
  slot->lastUse = ++kept.clock;
  slot->asked = ThreadBuffers().asked;
  slot->found = ThreadBuffers().path;
  slot->identity = identity;
  const char* base = slot->bytes.data();
  if (text.data < base || text.data > base + slot->bytes.size()) {
    slot->bytes.assign(text.data, text.end);  // re-encoded (UTF-16) into the thread's buffer
    base = slot->bytes.data();
    text.end = base + (text.end - text.data);
    text.data = base;
  }
  slot->dataOffset = static_cast<size_t>(text.data - base);
  slot->dataLength = static_cast<size_t>(text.end - text.data);
  slot->encoding = text.encoding;
  slot->version = ++kept.lastVersion;
  return FromSlot(*slot);
}

}  // namespace tolvane::portable
