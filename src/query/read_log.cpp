/*
 * Keeps one process-wide, fixed-size list of raw settings reads and folds neighbouring entries
 * into layered reads. The two record functions append through NextRecord; GroupTries later walks
 * the list once and yields index pairs, which Answer, ReadAdditional and FindTry resolve against
 * the same list. The pairs hold no data of their own, so clearing and refilling the log makes
 * earlier pairs point at other reads. The order is therefore clear, read, group, then look up.
 */
#include "query/read_log.h"

#include <cstring>

#include "common/text.h"
#include "config/settings.h"

namespace tolvane::query {

ReadLog readLog;

namespace {

// The second probe of a layered number read: the main file is asked again with this default.
constexpr int32_t kSecondIntProbe = 556;
constexpr int32_t kFirstIntProbe = 555;

// Compares addresses, not characters: a copy of the same file name counts as kOther.
FileRole RoleOf(const char* file) {
  if (file == settings.IniFile) {
    return FileRole::kMain;
  }
  if (file == settings.AddIniFile) {
    return FileRole::kAdditional;
  }
  return FileRole::kOther;
}

// The next free record, or null when the log is full.
ProfileRead* NextRecord(const char* section, const char* key, const char* file, ReadKind kind) {
  // A full log keeps its oldest reads and drops the new one; both record functions then write
  // nothing.
  if (readLog.Count == kReadLogCapacity) {
    readLog.Overflowed = true;
    return nullptr;
  }
  ProfileRead* read = &readLog.Reads[readLog.Count++];
  *read = ProfileRead{};
  read->Kind = kind;
  read->Role = RoleOf(file);
  CopyText(read->Section, section == nullptr ? "" : section);
  CopyText(read->Key, key == nullptr ? "" : key);
  return read;
}

bool SameKey(const ProfileRead& a, const ProfileRead& b) {
  return std::strcmp(a.Section, b.Section) == 0 && std::strcmp(a.Key, b.Key) == 0;
}

// True when read continues the try that ends with previous.
bool Continues(const ProfileRead& previous, const ProfileRead& read) {
  if (!SameKey(previous, read) || previous.Kind != read.Kind) {
    return false;
  }
  // An additional read joins only a main read just before it, so a second additional read in a row
  // starts a new try.
  if (read.Role == FileRole::kAdditional) {
    return previous.Role == FileRole::kMain;
  }
  // A number read with default 555 and then 556, both from the main file, is one try; an
  // additional read after them makes it three records long.
  return read.Kind == ReadKind::kInt && read.Role == FileRole::kMain &&
         previous.Role == FileRole::kMain && previous.DefaultInt == kFirstIntProbe &&
         read.DefaultInt == kSecondIntProbe;
}

}  // namespace

void ClearReadLog() {
  readLog.Count = 0;
  readLog.Overflowed = false;
}

void RecordTextRead(const char* section, const char* key, const char* defaultText,
                    const char* result, uint32_t count, const char* file) {
  ProfileRead* read = NextRecord(section, key, file, ReadKind::kText);
  if (read != nullptr) {
    CopyText(read->DefaultText, defaultText == nullptr ? "" : defaultText);
    CopyText(read->Result, result);
    read->Count = count;
  }
}

void RecordIntRead(const char* section, const char* key, int32_t defaultValue, int32_t value,
                   const char* file) {
  ProfileRead* read = NextRecord(section, key, file, ReadKind::kInt);
  if (read != nullptr) {
    read->DefaultInt = defaultValue;
    read->Value = value;
  }
}

uint32_t GroupTries(SettingTry* tries, uint32_t capacity) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < readLog.Count; ++i) {
    // A positive count means that i is at least 1, so i - 1 is in range. The check of Last matters
    // once tries is full: a read that continues a dropped one must not be attached to an older
    // try.
    if (count > 0 && Continues(readLog.Reads[i - 1], readLog.Reads[i]) &&
        tries[count - 1].Last == i - 1) {
      tries[count - 1].Last = i;
    } else if (count < capacity) {
      tries[count++] = SettingTry{i, i};
    }
  }
  return count;
}

const ProfileRead& Answer(const SettingTry& attempt) { return readLog.Reads[attempt.Last]; }

bool ReadAdditional(const SettingTry& attempt) {
  return readLog.Reads[attempt.Last].Role == FileRole::kAdditional;
}

bool FindTry(const SettingTry* tries, uint32_t count, const char* section, const char* key,
             SettingTry* found) {
  bool any = false;
  // Runs to the end without a break, so that the latest match wins; without a match, found keeps
  // its old content.
  for (uint32_t i = 0; i < count; ++i) {
    const ProfileRead& first = readLog.Reads[tries[i].First];
    if (std::strcmp(first.Section, section) == 0 && std::strcmp(first.Key, key) == 0) {
      *found = tries[i];
      any = true;
    }
  }
  return any;
}

const char* RoleName(FileRole role) {
  switch (role) {
    case FileRole::kMain:
      return "main";
    case FileRole::kAdditional:
      return "additional";
    case FileRole::kOther:
      break;
  }
  return "other file";
}

}  // namespace tolvane::query
