#include "platform/portable/profile_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/portable/byte_search.h"
#include "platform/portable/codepage.h"
#include "platform/portable/profile_file.h"

namespace tolvane::portable {
namespace {

// The integer reader reads the value as text into a buffer of this many characters.
constexpr uint32_t kNumberCapacity = 30;

// A piece of text that is not terminated.
struct Span {
  const char* data;
  size_t length;
};

// The loaded file and what is known of its encoding.
struct Profile {
  ProfileText text;
  int codePage;  // the page UTF-8 text is converted into; 0 until needed
};

// Text converted for the caller or spelled for the file: reused by every read on a thread.
struct Scratch {
  std::string value;    // a value or a listed name in the code page
  std::string section;  // requested names spelled as a UTF-8 file spells them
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

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool IsInlineBlank(char c) { return IsBlank(c) && !IsLineBreak(c); }

void Trim(const char** start, const char** stop) {
  while (*start < *stop && IsBlank(**start)) {
    ++*start;
  }
  while (*stop > *start && IsBlank((*stop)[-1])) {
    --*stop;
  }
}

Span TrimmedName(const char* name) {
  const char* start = name;
  const char* stop = name + std::strlen(name);
  Trim(&start, &stop);
  return Span{start, static_cast<size_t>(stop - start)};
}

// A name in the file answers to the part before its first NUL.
size_t CutAtNul(const char* text, size_t length) {
  const void* nul = length == 0 ? nullptr : std::memchr(text, '\0', length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

bool SameName(Span name, Span wanted) {
  return SameAsciiName(name.data, name.length, wanted.data, wanted.length);
}

bool IsAscii(Span text) { return FirstNonAscii(text.data, text.length) == text.length; }

// ---- Encoding ----

bool IsUtf8(Profile* profile) {
  ProfileText& text = profile->text;
  if (text.encoding == Encoding::kUndecided) {
    text.encoding = IsValidUtf8(text.data, static_cast<size_t>(text.end - text.data))
                        ? Encoding::kUtf8
                        : Encoding::kBytes;
  }
  if (text.encoding == Encoding::kUtf8 && profile->codePage == 0) {
    profile->codePage = codepage::Active();
  }
  return text.encoding == Encoding::kUtf8;
}

// A requested name (code page text) as the file spells it: for a UTF-8 file its bytes above 0x7F
// become UTF-8.
Span Spell(Profile* profile, Span name, std::string* out) {
  if (IsAscii(name) || !IsUtf8(profile)) {
    return name;
  }
  out->clear();
  for (size_t i = 0; i < name.length; ++i) {
    auto byte = static_cast<uint8_t>(name.data[i]);
    char encoded[4] = {static_cast<char>(byte)};
    uint32_t size = 1;
    if (byte >= 0x80) {
      size = codepage::EncodeUtf8(codepage::ToUnicode(profile->codePage, byte), encoded);
    }
    out->append(encoded, size);
  }
  return Span{out->data(), out->size()};
}

// Text of the file as the caller gets it: for a UTF-8 file, in the code page with '?' for what
// the page lacks; ASCII, control bytes included, stays as it is.
Span InCodePage(Profile* profile, Span text, std::string* out) {
  if (IsAscii(text) || !IsUtf8(profile)) {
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
    size_t left = text.length - i;
    i +=
        codepage::DecodeUtf8(text.data + i, left < 4 ? static_cast<uint32_t>(left) : 4, &codePoint);
    out->push_back(static_cast<char>(codePoint == codepage::kInvalidCodePoint
                                         ? '?'
                                         : codepage::FromUnicode(profile->codePage, codePoint)));
  }
  return Span{out->data(), out->size()};
}

// ---- Lines ----

// The first CR or LF at or after from, or end.
const char* LineEnd(const char* from, const char* end) {
  const char* found = FindEitherByte(from, end, '\r', '\n');
  return found == nullptr ? end : found;
}

// Hands out the lines of [next, end): a line ends at CR or LF, a run of them is one break, every
// line comes trimmed of white space and empty ones are skipped.
struct LineScanner {
  const char* next;
  const char* end;
};

LineScanner StartScan(const char* from, const char* end) { return LineScanner{from, end}; }

bool NextLine(LineScanner* scanner, const char** start, const char** stop) {
  while (scanner->next < scanner->end) {
    const char* lineStart = scanner->next;
    const char* lineEnd = LineEnd(lineStart, scanner->end);
    const char* after = lineEnd;
    while (after < scanner->end && IsLineBreak(*after)) {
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

// Whether only blanks stand between the position and the line break before it (or the text start).
bool AtLineStart(const char* text, const char* at) {
  while (at > text && IsInlineBlank(at[-1])) {
    --at;
  }
  return at == text || IsLineBreak(at[-1]);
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

struct Header {
  const char* line;  // its '['
  const char* body;  // the end of its line, where the section's lines begin
  Span name;
};

// Whether the '[' at open starts a header line. *lineEnd receives the end of the line when the
// '[' stands at the start of one, else the position after the '['.
bool HeaderAt(const ProfileText& text, const char* open, Header* header, const char** lineEnd) {
  *lineEnd = open + 1;
  if (!AtLineStart(text.data, open)) {
    return false;
  }
  const char* stop = LineEnd(open, text.end);
  *lineEnd = stop;
  const char* trimmed = stop;
  while (trimmed > open && IsBlank(trimmed[-1])) {
    --trimmed;
  }
  if (!HeaderName(open, trimmed, &header->name)) {
    return false;
  }
  header->line = open;
  header->body = stop;
  return true;
}

// The next section header at or after from. Headers are found by their '[': a settings file has
// few, so the lines between them are not looked at.
bool NextHeader(const ProfileText& text, const char* from, Header* header) {
  while (const char* open = FindByte(from, text.end, '[')) {
    if (HeaderAt(text, open, header, &from)) {
      return true;
    }
  }
  return false;
}

// Where the lines of the first section with that name begin: after its header line. Keys before
// the first header belong to no section; the empty name finds a "[]" section.
bool FindSection(const ProfileText& text, Span name, const char** body) {
  Header header{};
  const char* from = text.data;
  while (NextHeader(text, from, &header)) {
    if (SameName(header.name, name)) {
      *body = header.body;
      return true;
    }
    from = header.body;
  }
  return false;
}

// Where the section whose lines begin at body ends: at the next header, or the end of the text.
const char* SectionEnd(const ProfileText& text, const char* body) {
  Header next{};
  return NextHeader(text, body, &next) ? next.line : text.end;
}

// ---- Keys ----

// Any line of a section is a key: the name before the first '=', the value after it, both
// trimmed.
struct KeyLine {
  const char* name;
  size_t nameLength;  // as written, NULs included
  Span value;         // cut at a NUL
  bool hasValue;      // false for a line without '='
};

// Lines are short: the C library's search beats a vector loop's set-up here.
KeyLine SplitKey(const char* start, const char* stop) {
  const auto* equals =
      start < stop ? static_cast<const char*>(std::memchr(start, '=', stop - start)) : nullptr;
  if (equals == nullptr) {
    return KeyLine{start, static_cast<size_t>(stop - start), Span{stop, 0}, false};
  }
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

Span KeyName(const KeyLine& line) { return Span{line.name, CutAtNul(line.name, line.nameLength)}; }

// A key without letters (a node address) reads the same in any case, so its lines are found by
// searching the section for its text; any other key, by going through the section's lines. The
// search also stops at each '[' to see whether the section ends there, so the key must not start
// with one.
bool CanSearchFor(Span key) {
  if (key.length == 0 || key.data[0] == '[') {
    return false;
  }
  for (size_t i = 0; i < key.length; ++i) {
    char c = key.data[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '=' || IsLineBreak(c)) {
      return false;
    }
  }
  return true;
}

// The first line of the section (its lines begin at body) whose name is the key, with or without
// '='. A searched key and the section's end are found in one pass: a key line ends before the
// next header's line, and a key that does not start with '[' cannot hold that header's '['.
bool FindKeyLine(const ProfileText& text, const char* body, Span key, KeyLine* line) {
  if (CanSearchFor(key)) {
    const char* from = body;
    while (const char* hit = FindBytesOrStop(from, text.end, key.data, key.length, '[')) {
      if (*hit == '[') {
        Header header{};
        if (HeaderAt(text, hit, &header, &from)) {
          return false;
        }
        continue;
      }
      from = hit + 1;
      const char* after = hit + key.length;
      bool nameMayEnd = after == text.end || *after == '\0' || *after == '=' || IsBlank(*after);
      if (!nameMayEnd || !AtLineStart(text.data, hit)) {
        continue;
      }
      const char* stop = LineEnd(after, text.end);
      while (stop > hit && IsBlank(stop[-1])) {
        --stop;
      }
      *line = SplitKey(hit, stop);
      if (SameName(KeyName(*line), key)) {
        return true;
      }
    }
    return false;
  }
  LineScanner scanner = StartScan(body, SectionEnd(text, body));
  const char* start = nullptr;
  const char* stop = nullptr;
  while (NextLine(&scanner, &start, &stop)) {
    *line = SplitKey(start, stop);
    if (SameName(KeyName(*line), key)) {
      return true;
    }
  }
  return false;
}

// ---- Results ----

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
uint32_t ListSections(Profile* profile, char* buffer, uint32_t capacity, Scratch* scratch) {
  uint32_t room = capacity - 1;
  uint32_t used = 0;
  Header header{};
  const char* from = profile->text.data;
  while (NextHeader(profile->text, from, &header)) {
    from = header.body;
    if (header.name.length == 0) {
      continue;
    }
    Span name = InCodePage(profile, header.name, &scratch->value);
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
uint32_t ListKeys(Profile* profile, const char* section, const char* defaultText, char* buffer,
                  uint32_t capacity, Scratch* scratch) {
  buffer[0] = '\0';
  uint32_t count = 0;
  const char* body = nullptr;
  Span wanted = Spell(profile, Span{section, std::strlen(section)}, &scratch->section);
  if (FindSection(profile->text, wanted, &body)) {
    uint32_t room = capacity;
    char* out = buffer;
    bool cut = false;
    bool hasPrevious = false;
    bool previousUnnamed = false;
    LineScanner scanner = StartScan(body, SectionEnd(profile->text, body));
    const char* start = nullptr;
    const char* stop = nullptr;
    while (NextLine(&scanner, &start, &stop)) {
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
      Span name = InCodePage(profile, KeyName(key), &scratch->value);
      if (out == buffer && (name.length == 0 || name.data[0] == '\0')) {
        break;  // a list that starts with an empty name reads as none: the default, alone
      }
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

// The value of a key in the code page; false when the file has no such key with a value. Only
// the first section of that name is searched, and there the first line of that name decides.
bool FindValue(Profile* profile, const char* section, const char* key, Span* value,
               Scratch* scratch) {
  const char* body = nullptr;
  Span wantedSection = Spell(profile, TrimmedName(section), &scratch->section);
  if (!FindSection(profile->text, wantedSection, &body)) {
    return false;
  }
  KeyLine line{};
  if (!FindKeyLine(profile->text, body, Spell(profile, TrimmedName(key), &scratch->key), &line) ||
      !line.hasValue) {
    return false;
  }
  *value = InCodePage(profile, line.value, &scratch->value);
  return true;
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

// ---- The place search ----

// An index of the key lines of one section of one kept file: the first line of each name.
struct SectionIndex {
  uint64_t version = 0;  // of the kept file; 0 when unused
  std::string section;   // the name as asked, trimmed
  Profile profile{};
  bool sectionFound = false;
  const char* sectionEnd = nullptr;
  // The name's hash (high half) and where its line starts in the text, plus 1; 0: empty. The
  // line itself is split again when a search needs it.
  std::vector<uint64_t> slots;
  size_t count = 0;  // the lines entered
  uint64_t lastUse = 0;
};

constexpr size_t kKeptIndexes = 4;

struct SearchState {
  SectionIndex indexes[kKeptIndexes];
  uint64_t clock = 0;
};

SearchState& ThreadSearch() {
  thread_local SearchState state;
  return state;
}

// A hash of the name that ignores ASCII case, eight bytes at a time. Setting bit 5 of every byte
// folds more than the letters together; the names themselves are compared in the end.
uint32_t NameHash(Span name) {
  constexpr uint64_t kFold = 0x2020202020202020ULL;
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.length;
  size_t i = 0;
  for (; i + 8 <= name.length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data + i, sizeof word);
    hash = (hash ^ (word | kFold)) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  if (i < name.length) {
    uint64_t word = 0;
    std::memcpy(&word, name.data + i, name.length - i);
    hash = (hash ^ (word | (kFold >> (8 * (8 - (name.length - i)))))) * 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 29;
  }
  hash *= 0xFF51AFD7ED558CCDULL;
  return static_cast<uint32_t>(hash >> 32);
}

// A line on its way into the index, its name hashed.
struct PendingLine {
  KeyLine line;
  uint32_t hash;
  uint32_t offset;  // of its first character in the text
};

// The key line that a slot entry names: from its start, trimmed, to the end of its line.
KeyLine LineAt(const SectionIndex& index, uint64_t entry) {
  const char* start = index.profile.text.data + ((entry & 0xFFFFFFFFU) - 1);
  const char* stop = LineEnd(start, index.sectionEnd);
  while (stop > start && IsBlank(stop[-1])) {
    --stop;
  }
  return SplitKey(start, stop);
}

constexpr size_t kBatch = 16;

// Enters the lines into the index, each unless a line of its name is there already (FindKeyLine
// takes the first line of a name). Their slots are fetched from memory for the whole batch first.
void IndexBatch(SectionIndex* index, const PendingLine* batch, size_t count) {
  size_t mask = index->slots.size() - 1;
  for (size_t i = 0; i < count; ++i) {
    __builtin_prefetch(&index->slots[batch[i].hash & mask]);
  }
  for (size_t i = 0; i < count; ++i) {
    const PendingLine& pending = batch[i];
    Span name = KeyName(pending.line);
    for (size_t slot = pending.hash & mask;; slot = (slot + 1) & mask) {
      uint64_t entry = index->slots[slot];
      if (entry == 0) {
        index->slots[slot] = (uint64_t{pending.hash} << 32) | (uint64_t{pending.offset} + 1);
        ++index->count;
        break;
      }
      if (static_cast<uint32_t>(entry >> 32) == pending.hash &&
          SameName(KeyName(LineAt(*index, entry)), name)) {
        break;  // a later line of a name already indexed
      }
    }
  }
}

// Doubles the table and enters its lines again.
void Regrow(SectionIndex* index) {
  std::vector<uint64_t> old;
  old.swap(index->slots);
  index->slots.assign(old.size() * 2, 0);
  size_t mask = index->slots.size() - 1;
  for (uint64_t entry : old) {
    if (entry == 0) {
      continue;
    }
    size_t slot = (entry >> 32) & mask;
    while (index->slots[slot] != 0) {
      slot = (slot + 1) & mask;
    }
    index->slots[slot] = entry;
  }
}

// Indexes the lines of the first section of that name in one pass: the lines are the stretches
// between CR and LF bytes, trimmed, empty ones skipped, as NextLine hands them out, up to the
// first that is a section header (SectionEnd's end: a header's '[' starts its trimmed line).
void BuildIndex(SectionIndex* index, Scratch* scratch) {
  index->count = 0;
  index->slots.clear();
  const char* body = nullptr;
  const ProfileText& profileText = index->profile.text;
  Span wanted = Spell(&index->profile, TrimmedName(index->section.c_str()), &scratch->section);
  index->sectionFound = FindSection(profileText, wanted, &body);
  if (!index->sectionFound) {
    return;
  }
  const char* limit = profileText.end;
  index->sectionEnd = limit;
  const char* text = profileText.data;
  // Sized for a line per 32 bytes up to the end of the text, at most half full; a section of
  // shorter lines grows it.
  size_t size = 16;
  size_t expected = static_cast<size_t>(limit - body) / 32;
  while (size < 2 * expected) {
    size *= 2;
  }
  index->slots.assign(size, 0);
  PendingLine batch[kBatch];
  size_t pending = 0;
  // Takes a line in; true at the header that ends the section.
  auto take = [&](const char* start, const char* stop) {
    Trim(&start, &stop);
    if (start >= stop) {
      return false;
    }
    if (*start == '[') {
      Header header{};
      const char* after = nullptr;
      if (HeaderAt(profileText, start, &header, &after)) {
        index->sectionEnd = header.line;
        return true;
      }
    }
    KeyLine line = SplitKey(start, stop);
    batch[pending++] =
        PendingLine{line, NameHash(KeyName(line)), static_cast<uint32_t>(start - text)};
    if (pending == kBatch) {
      if (2 * (index->count + kBatch) >= index->slots.size()) {
        Regrow(index);
      }
      IndexBatch(index, batch, pending);
      pending = 0;
    }
    return false;
  };
  const char* start = body;
  bool ended = false;
  for (const char* block = body; block < limit && !ended; block += 64) {
    for (uint64_t bits = EitherByteBits(block, limit, '\r', '\n'); bits != 0; bits &= bits - 1) {
      const char* lineBreak = block + __builtin_ctzll(bits);
      if (take(start, lineBreak)) {
        ended = true;
        break;
      }
      start = lineBreak + 1;
    }
  }
  if (!ended) {
    take(start, limit);
  }
  if (2 * (index->count + pending) >= index->slots.size()) {
    Regrow(index);
  }
  IndexBatch(index, batch, pending);
}

bool FindIndexed(const SectionIndex& index, Span key, KeyLine* found) {
  if (!index.sectionFound || index.slots.empty()) {
    return false;
  }
  uint32_t hash = NameHash(key);
  size_t mask = index.slots.size() - 1;
  for (size_t slot = hash & mask; index.slots[slot] != 0; slot = (slot + 1) & mask) {
    uint64_t entry = index.slots[slot];
    if (static_cast<uint32_t>(entry >> 32) != hash) {
      continue;
    }
    KeyLine line = LineAt(index, entry);
    if (SameName(KeyName(line), key)) {
      *found = line;
      return true;
    }
  }
  return false;
}

// One file of a search: kept and indexed, or missing or unreadable.
struct SearchFile {
  FileState state;
  SectionIndex* index;  // for a file read
};

SearchFile OpenForSearch(const char* file, const char* section, Scratch* scratch) {
  KeptProfile kept = LoadKeptProfile(file);
  if (kept.text.state != FileState::kRead) {
    return SearchFile{kept.text.state, nullptr};
  }
  SearchState& state = ThreadSearch();
  Span trimmed = TrimmedName(section);
  SectionIndex* index = nullptr;
  SectionIndex* oldest = &state.indexes[0];
  for (SectionIndex& candidate : state.indexes) {
    if (candidate.version == kept.version &&
        candidate.section.compare(0, std::string::npos, trimmed.data, trimmed.length) == 0) {
      index = &candidate;
      break;
    }
    if (candidate.lastUse < oldest->lastUse) {
      oldest = &candidate;
    }
  }
  if (index == nullptr) {
    index = oldest;
    index->version = kept.version;
    index->section.assign(trimmed.data, trimmed.length);
    index->profile = Profile{kept.text, 0};
    BuildIndex(index, scratch);
  }
  index->lastUse = ++state.clock;
  return SearchFile{FileState::kRead, index};
}

// What ReadIniText stores for the key, read from the searched file.
uint32_t ReadSearched(SearchFile* file, const char* key, const char* defaultText, char* buffer,
                      uint32_t capacity, Scratch* scratch) {
  if (capacity == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t defaultLength = std::strlen(defaultText);
  while (defaultLength > 1 && defaultText[defaultLength - 1] == ' ') {
    --defaultLength;
  }
  if (file->state == FileState::kFailed) {
    return CopyText(buffer, capacity, defaultText, static_cast<uint32_t>(defaultLength));
  }
  if (file->state == FileState::kRead) {
    Profile* profile = &file->index->profile;
    KeyLine line{};
    if (FindIndexed(*file->index, Spell(profile, TrimmedName(key), &scratch->key), &line) &&
        line.hasValue) {
      return CopyEntry(buffer, capacity, InCodePage(profile, line.value, &scratch->value));
    }
  }
  return CopyEntry(buffer, capacity, Span{defaultText, defaultLength});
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
  Profile profile{LoadProfile(file), 0};
  if (section == nullptr) {
    return ListSections(&profile, buffer, capacity, &scratch);
  }
  if (key == nullptr) {
    return ListKeys(&profile, section, defaultText, buffer, capacity, &scratch);
  }
  // Trailing blanks of the default go, but a default of blanks only keeps one.
  size_t defaultLength = std::strlen(defaultText);
  while (defaultLength > 1 && defaultText[defaultLength - 1] == ' ') {
    --defaultLength;
  }
  if (profile.text.state == FileState::kFailed) {
    return CopyText(buffer, capacity, defaultText, static_cast<uint32_t>(defaultLength));
  }
  Span value{};
  if (FindValue(&profile, section, key, &value, &scratch)) {
    return CopyEntry(buffer, capacity, value);
  }
  return CopyEntry(buffer, capacity, Span{defaultText, defaultLength});
}

int32_t ReadIniInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  char text[kNumberCapacity];
  if (ReadIniText(section, key, "", text, kNumberCapacity, file) == 0 || text[0] == '\0') {
    return defaultValue;
  }
  return static_cast<int32_t>(ParseNumber(text));
}

int32_t SearchIniKeys(const char* section, const char* const* keys, uint32_t keyCount, char* buffer,
                      uint32_t capacity, const char* mainFile, const char* addFile) {
  if (buffer == nullptr || capacity == 0 || section == nullptr) {
    return -1;
  }
  Scratch& scratch = ThreadScratch();
  bool layered = addFile != nullptr && addFile[0] != '\0';
  SearchFile main = OpenForSearch(mainFile, section, &scratch);
  SearchFile additional{FileState::kMissing, nullptr};
  bool additionalOpen = false;
  for (uint32_t i = 0; i < keyCount; ++i) {
    if (!layered) {
      if (ReadSearched(&main, keys[i], "", buffer, capacity, &scratch) > 0) {
        return static_cast<int32_t>(i);
      }
      continue;
    }
    uint32_t count = ReadSearched(&main, keys[i], "\"", buffer, capacity, &scratch);
    if (std::strcmp(buffer, "\"") != 0) {
      if (count > 0) {
        return static_cast<int32_t>(i);
      }
      continue;
    }
    if (!additionalOpen) {
      additional = OpenForSearch(addFile, section, &scratch);
      additionalOpen = true;
    }
    if (ReadSearched(&additional, keys[i], "", buffer, capacity, &scratch) > 0) {
      return static_cast<int32_t>(i);
    }
  }
  buffer[0] = '\0';
  return -1;
}

}  // namespace tolvane::portable
