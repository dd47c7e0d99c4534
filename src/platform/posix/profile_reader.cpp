#include "platform/posix/profile_reader.h"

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
#include "platform/posix/codepage.h"

namespace tolvane::portable {
namespace {

// A larger file reads like one that cannot be opened: settings files are a few kilobytes.
constexpr size_t kMaxFileBytes = size_t{64} << 20;

// The integer reader reads the value as text into a buffer of this many characters.
constexpr uint32_t kNumberCapacity = 30;

// What became of the attempt to read the file. A missing file in an existing directory reads as
// a file without keys; every other failure returns the default exactly as given (no quotes taken
// off), as the Windows reader does when it cannot open the file.
enum class FileState { kRead, kMissing, kFailed };

// Bytes: every byte is one character of the code page and comes back unchanged. Utf8: the text is
// UTF-8 (a BOM, a UTF-16 file re-encoded, or valid UTF-8 with non-ASCII characters); names and
// values are converted into the active code page.
enum class Encoding { kBytes, kUtf8 };

struct Profile {
  FileState state;
  Encoding encoding;
  int codePage;      // the page values are converted into (Utf8 only)
  const char* data;  // the text, BOM skipped
  const char* end;
};

// A piece of text that is not terminated.
struct Span {
  const char* data;
  size_t length;
};

// Buffers that every read on a thread reuses: they grow to the largest file read and stay, so
// reads after the first allocate nothing. No parsed copy of any file is kept.
struct Scratch {
  std::string path;
  std::vector<char> file;  // the file as read
  std::vector<char> wide;  // a UTF-16 file re-encoded as UTF-8
  std::string value;       // a value or a name converted into the code page
  std::string section;     // requested names spelled as a UTF-8 file spells them
  std::string key;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// The reader's white space: TAB, LF, VT, FF, CR, Ctrl-Z and the blank (0xA0 is not one).
bool IsBlank(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x1A || byte == 0x20;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

void Trim(const char** start, const char** stop) {
  while (*start < *stop && IsBlank(**start)) {
    ++*start;
  }
  while (*stop > *start && IsBlank((*stop)[-1])) {
    --*stop;
  }
}

// A name in the file answers to the part before its first NUL.
size_t CutAtNul(const char* text, size_t length) {
  const void* nul = length == 0 ? nullptr : std::memchr(text, '\0', length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

// Names compare exactly but for the case of ASCII letters.
bool SameName(const char* text, size_t length, Span wanted) {
  if (length != wanted.length) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    if (FoldAscii(text[i]) != FoldAscii(wanted.data[i])) {
      return false;
    }
  }
  return true;
}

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

uint32_t DecodeAt(const char* text, size_t length, uint32_t* codePoint) {
  return codepage::DecodeUtf8(text, length < 4 ? static_cast<uint32_t>(length) : 4, codePoint);
}

bool IsValidUtf8(const char* text, size_t length) {
  size_t i = FirstNonAscii(text, length);
  while (i < length) {
    uint32_t codePoint = 0;
    i += DecodeAt(text + i, length - i, &codePoint);
    if (codePoint == codepage::kInvalidCodePoint) {
      return false;
    }
    i += FirstNonAscii(text + i, length - i);
  }
  return true;
}

// ---- Finding and reading the file ----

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
// for in its directory without regard to ASCII case. *directoryExists tells a missing file from
// a missing directory. The path is changed in place to the name found.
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
    if (SameName(entry->d_name, std::strlen(entry->d_name), Span{base, baseLength})) {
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

// Re-encodes UTF-16 text as UTF-8, so that one scanner serves every file. A lone surrogate becomes
// U+FFFD; an odd last byte is dropped.
Span Utf16ToUtf8(const char* text, size_t length, bool littleEndian, std::vector<char>* out) {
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
  return Span{out->data(), used};
}

void Decode(const char* raw, size_t length, Scratch* scratch, Profile* profile) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
  Span text{raw, length};
  profile->encoding = Encoding::kUtf8;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    text = Span{raw + 3, length - 3};
  } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text = Utf16ToUtf8(raw + 2, length - 2, true, &scratch->wide);
  } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    text = Utf16ToUtf8(raw + 2, length - 2, false, &scratch->wide);
  } else if (FirstNonAscii(raw, length) == length || !IsValidUtf8(raw, length)) {
    profile->encoding = Encoding::kBytes;
  }
  if (profile->encoding == Encoding::kUtf8) {
    profile->codePage = codepage::Active();
  }
  profile->data = text.data;
  profile->end = text.data + text.length;
}

Profile Load(const char* file, Scratch* scratch) {
  Profile profile{FileState::kFailed, Encoding::kBytes, 0, nullptr, nullptr};
  if (file == nullptr) {
    profile.state = FileState::kMissing;  // Windows' win.ini: there is none here
    return profile;
  }
  if (!BuildPath(file, &scratch->path)) {
    return profile;
  }
  int fd = OpenForReading(scratch->path.c_str());
  if (fd < 0) {
    if (errno != ENOENT) {
      return profile;
    }
    bool directoryExists = false;
    fd = OpenIgnoringCase(&scratch->path, &directoryExists);
    if (fd < 0) {
      if (directoryExists) {
        profile.state = FileState::kMissing;
      }
      return profile;
    }
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<uint64_t>(status.st_size) > kMaxFileBytes) {
    close(fd);
    return profile;
  }
  size_t length = ReadWhole(fd, static_cast<size_t>(status.st_size), &scratch->file);
  close(fd);
  profile.state = FileState::kRead;
  Decode(scratch->file.data(), length, scratch, &profile);
  return profile;
}

// ---- Scanning the text ----

// Hands out the lines of the text: a line ends at CR or LF, a run of them is one break, every line
// comes trimmed of white space and empty ones are skipped.
struct LineScanner {
  const char* next;
  const char* end;
  const char* lineFeed;  // the first LF at or after next (or end), so CR-only text is scanned once
};

LineScanner StartScan(const Profile& profile) {
  LineScanner scanner{profile.data, profile.end, profile.end};
  if (profile.data != profile.end) {
    const void* lf = std::memchr(profile.data, '\n', profile.end - profile.data);
    scanner.lineFeed = lf == nullptr ? profile.end : static_cast<const char*>(lf);
  }
  return scanner;
}

bool NextLine(LineScanner* scanner, const char** start, const char** stop) {
  while (scanner->next < scanner->end) {
    const char* lineStart = scanner->next;
    if (scanner->lineFeed < lineStart) {
      const void* lf = std::memchr(lineStart, '\n', scanner->end - lineStart);
      scanner->lineFeed = lf == nullptr ? scanner->end : static_cast<const char*>(lf);
    }
    const void* cr = std::memchr(lineStart, '\r', scanner->lineFeed - lineStart);
    const char* lineEnd = cr == nullptr ? scanner->lineFeed : static_cast<const char*>(cr);
    const char* after = lineEnd;
    while (after < scanner->end && (*after == '\r' || *after == '\n')) {
      ++after;
    }
    scanner->next = after;
    Trim(&lineStart, &lineEnd);
    if (lineStart < lineEnd) {
      *start = lineStart;
      *stop = lineEnd;
      return true;
    }
  }
  return false;
}

// A line that starts with '[' and holds a ']' after it is a section header; its name runs to the
// last ']' and is trimmed; the rest of the line is ignored. Gives the name cut at a NUL.
bool HeaderName(const char* start, const char* stop, Span* name) {
  if (*start != '[') {
    return false;
  }
  const char* close = stop - 1;
  while (close > start && *close != ']') {
    --close;
  }
  if (close == start) {
    return false;  // no ']': an ordinary line of the current section
  }
  const char* nameStart = start + 1;
  Trim(&nameStart, &close);
  *name = Span{nameStart, CutAtNul(nameStart, close - nameStart)};
  return true;
}

// Any other line is a key: the name before the first '=', the value after it, both trimmed.
struct KeyLine {
  const char* name;
  size_t nameLength;  // as written, NULs included
  Span value;         // cut at a NUL
  bool hasValue;      // false for a line without '='
};

KeyLine SplitKey(const char* start, const char* stop) {
  const void* found = std::memchr(start, '=', stop - start);
  if (found == nullptr) {
    return KeyLine{start, static_cast<size_t>(stop - start), Span{stop, 0}, false};
  }
  const char* equals = static_cast<const char*>(found);
  const char* nameEnd = equals;
  while (nameEnd > start && IsBlank(nameEnd[-1])) {
    --nameEnd;
  }
  const char* value = equals + 1;
  while (value < stop && IsBlank(*value)) {
    ++value;
  }
  return KeyLine{start, static_cast<size_t>(nameEnd - start),
                 Span{value, CutAtNul(value, stop - value)}, true};
}

// Moves the scanner past the header of the first section with that name. Keys before the first
// header belong to no section; the empty name finds a "[]" section.
bool FindSection(Span name, LineScanner* scanner) {
  const char* start = nullptr;
  const char* stop = nullptr;
  while (NextLine(scanner, &start, &stop)) {
    Span header{};
    if (HeaderName(start, stop, &header) && SameName(header.data, header.length, name)) {
      return true;
    }
  }
  return false;
}

// A requested name (code page text) as the file spells it: for a UTF-8 file its bytes above 0x7F
// become UTF-8.
Span Spell(const Profile& profile, Span name, std::string* out) {
  if (profile.encoding == Encoding::kBytes ||
      FirstNonAscii(name.data, name.length) == name.length) {
    return name;
  }
  out->clear();
  for (size_t i = 0; i < name.length; ++i) {
    auto byte = static_cast<uint8_t>(name.data[i]);
    char encoded[4];
    uint32_t size = 1;
    encoded[0] = static_cast<char>(byte);
    if (byte >= 0x80) {
      size = codepage::EncodeUtf8(codepage::ToUnicode(profile.codePage, byte), encoded);
    }
    out->append(encoded, size);
  }
  return Span{out->data(), out->size()};
}

// Text of the file as the caller gets it: for a UTF-8 file, in the code page, '?' for what the
// page lacks (ASCII, control bytes included, stays as it is).
Span InCodePage(const Profile& profile, Span text, std::string* out) {
  if (profile.encoding == Encoding::kBytes ||
      FirstNonAscii(text.data, text.length) == text.length) {
    return text;
  }
  out->clear();
  size_t i = 0;
  while (i < text.length) {
    auto byte = static_cast<uint8_t>(text.data[i]);
    if (byte < 0x80) {
      out->push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    uint32_t codePoint = 0;
    i += DecodeAt(text.data + i, text.length - i, &codePoint);
    out->push_back(static_cast<char>(codePoint == codepage::kInvalidCodePoint
                                         ? '?'
                                         : codepage::FromUnicode(profile.codePage, codePoint)));
  }
  return Span{out->data(), out->size()};
}

Span TrimmedName(const char* name) {
  const char* start = name;
  const char* stop = name + std::strlen(name);
  Trim(&start, &stop);
  return Span{start, static_cast<size_t>(stop - start)};
}

// Copies a value or a default: one pair of matching outer quotes goes. As in the Windows reader,
// the cut to the buffer comes first, so a quoted value that just fits loses one more character.
// Only the characters kept and their terminator are written.
uint32_t CopyEntry(char* buffer, uint32_t capacity, Span entry) {
  const char* text = entry.data;
  auto length = static_cast<uint32_t>(entry.length);
  bool quoted = length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
  if (quoted) {
    ++text;
    --length;
  }
  uint32_t take = length;
  if (quoted && capacity >= length) {
    uint32_t fits = capacity - 1 < length ? capacity - 1 : length;
    take = fits > 0 ? fits - 1 : 0;  // drops the closing quote, or the last character kept
  }
  return CopyText(buffer, capacity, text, take);
}

// The section names, each ended by a NUL, and a NUL after the last. When they do not fit, the
// last one is cut so that two NULs end the buffer, and the count is capacity - 2.
uint32_t ListSections(const Profile& profile, char* buffer, uint32_t capacity, Scratch* scratch) {
  uint32_t room = capacity - 1;
  uint32_t used = 0;
  LineScanner scanner = StartScan(profile);
  const char* start = nullptr;
  const char* stop = nullptr;
  while (NextLine(&scanner, &start, &stop)) {
    Span header{};
    if (!HeaderName(start, stop, &header) || header.length == 0) {
      continue;
    }
    Span name = InCodePage(profile, header, &scratch->value);
    auto need = static_cast<uint32_t>(name.length + 1);
    if (need >= room) {
      CopyText(buffer + used, room, name.data, room - 1);
      buffer[capacity - 1] = '\0';
      return capacity - 2;
    }
    CopyText(buffer + used, need, name.data, need - 1);
    used += need;
    room -= need;
  }
  buffer[used] = '\0';
  return used;
}

// The key names of the first section with that name (compared untrimmed), in the same list form.
// Lines without '=' and names starting with ';' are left out. Without any name, the default.
uint32_t ListKeys(const Profile& profile, const char* section, const char* defaultText,
                  char* buffer, uint32_t capacity, Scratch* scratch) {
  buffer[0] = '\0';
  uint32_t count = 0;
  LineScanner scanner = StartScan(profile);
  Span wanted = Spell(profile, Span{section, std::strlen(section)}, &scratch->section);
  if (FindSection(wanted, &scanner)) {
    uint32_t room = capacity;
    char* out = buffer;
    bool cut = false;
    bool hasPrevious = false;
    bool previousUnnamed = false;
    const char* start = nullptr;
    const char* stop = nullptr;
    while (NextLine(&scanner, &start, &stop)) {
      Span header{};
      if (HeaderName(start, stop, &header)) {
        break;
      }
      KeyLine key = SplitKey(start, stop);
      // The Windows reader keeps no unnamed line right after another unnamed one.
      if (key.nameLength == 0 && hasPrevious && previousUnnamed) {
        continue;
      }
      hasPrevious = true;
      previousUnnamed = key.nameLength == 0 || key.name[0] == '\0';
      if (!key.hasValue || key.name[0] == ';') {
        continue;
      }
      if (room <= 2) {
        cut = true;
        break;
      }
      Span name =
          InCodePage(profile, Span{key.name, CutAtNul(key.name, key.nameLength)}, &scratch->value);
      uint32_t copied = CopyText(out, room - 1, name.data, static_cast<uint32_t>(name.length));
      room -= copied + 1;
      out += copied + 1;
      if (room < 2) {
        break;
      }
    }
    *out = '\0';
    if (room <= 1 || cut) {
      buffer[capacity - 2] = '\0';
      buffer[capacity - 1] = '\0';
      count = capacity - 2;
    } else {
      count = capacity - room;
    }
  }
  if (buffer[0] == '\0') {
    return CopyEntry(buffer, capacity, Span{defaultText, std::strlen(defaultText)});
  }
  return count;
}

// The value of a key, as ReadIniText stores it; false when the file has no such key with a value.
bool FindValue(const Profile& profile, const char* section, const char* key, Span* value,
               Scratch* scratch) {
  LineScanner scanner = StartScan(profile);
  if (!FindSection(Spell(profile, TrimmedName(section), &scratch->section), &scanner)) {
    return false;
  }
  Span wanted = Spell(profile, TrimmedName(key), &scratch->key);
  const char* start = nullptr;
  const char* stop = nullptr;
  while (NextLine(&scanner, &start, &stop)) {
    Span header{};
    if (HeaderName(start, stop, &header)) {
      return false;  // only the first section of that name is searched
    }
    KeyLine line = SplitKey(start, stop);
    if (SameName(line.name, CutAtNul(line.name, line.nameLength), wanted)) {
      if (!line.hasValue) {
        return false;  // the first line of that name decides, even without '='
      }
      *value = InCodePage(profile, line.value, &scratch->value);
      return true;
    }
  }
  return false;
}

// Base-0 number as the Windows reader parses it: blanks, one sign, a lower-case 0x/0o/0b prefix,
// then digits up to the first other character, modulo 2^32.
uint32_t ParseNumber(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != '\0' && *p <= ' ') {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint32_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
    base = p[1] == 'x' ? 16 : (p[1] == 'o' ? 8 : 2);
    p += 2;
  }
  uint32_t total = 0;
  for (;; ++p) {
    uint32_t digit = 99;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'z') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'Z') {
      digit = *p - 'A' + 10;
    }
    if (digit >= base) {
      break;
    }
    total = total * base + digit;
  }
  return negative ? 0U - total : total;
}

}  // namespace

uint32_t ReadIniText(const char* section, const char* key, const char* defaultText, char* buffer,
                     uint32_t capacity, const char* file) {
  if (buffer == nullptr || capacity == 0) {
    return 0;
  }
  if (capacity == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (defaultText == nullptr) {
    defaultText = "";
  }
  Scratch& scratch = ThreadScratch();
  Profile profile = Load(file, &scratch);
  if (section == nullptr) {
    return ListSections(profile, buffer, capacity, &scratch);
  }
  if (key == nullptr) {
    return ListKeys(profile, section, defaultText, buffer, capacity, &scratch);
  }
  // Trailing blanks of the default go, but a default of blanks only keeps one.
  size_t defaultLength = std::strlen(defaultText);
  while (defaultLength > 1 && defaultText[defaultLength - 1] == ' ') {
    --defaultLength;
  }
  Span fallback{defaultText, defaultLength};
  if (profile.state == FileState::kFailed) {
    return CopyText(buffer, capacity, defaultText, static_cast<uint32_t>(defaultLength));
  }
  Span value{};
  if (FindValue(profile, section, key, &value, &scratch)) {
    return CopyEntry(buffer, capacity, value);
  }
  return CopyEntry(buffer, capacity, fallback);
}

int32_t ReadIniInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  char text[kNumberCapacity];
  if (ReadIniText(section, key, "", text, kNumberCapacity, file) == 0 || text[0] == '\0') {
    return defaultValue;
  }
  return static_cast<int32_t>(ParseNumber(text));
}

}  // namespace tolvane::portable
