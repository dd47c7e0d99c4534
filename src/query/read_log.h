// The record of every raw read of a settings file that the core makes, and its grouping into the
// layered reads (tries) of the settings store: one read of the main file (two for a number whose
// first probe came back as the absence marker), then at most one of the additional file.
#pragma once

#include <cstdint>

namespace tolvane::query {

enum class ReadKind { kText, kInt };

// Which of the two settings files a read went to, told by the buffer that named it.
enum class FileRole { kMain, kAdditional, kOther };

constexpr uint32_t kReadLogCapacity = 160;
constexpr uint32_t kLoggedNameCapacity = 264;
constexpr uint32_t kLoggedTextCapacity = 264;

struct ProfileRead {
  ReadKind Kind;
  FileRole Role;
  char Section[kLoggedNameCapacity];
  char Key[kLoggedNameCapacity];
  char DefaultText[kLoggedTextCapacity];  // text reads
  int32_t DefaultInt;                     // number reads
  char Result[kLoggedTextCapacity];       // text reads: what the buffer received
  uint32_t Count;                         // text reads: the count returned
  int32_t Value;                          // number reads: the value returned
};

struct ReadLog {
  ProfileRead Reads[kReadLogCapacity];
  uint32_t Count;
  bool Overflowed;  // more reads were made than the log holds
};

extern ReadLog readLog;

void ClearReadLog();

// Called by the query's profile operations after each read of the real reader.
void RecordTextRead(const char* section, const char* key, const char* defaultText,
                    const char* result, uint32_t count, const char* file);
void RecordIntRead(const char* section, const char* key, int32_t defaultValue, int32_t value,
                   const char* file);

// One layered read: the reads readLog.Reads[First] to readLog.Reads[Last], all of one key.
struct SettingTry {
  uint32_t First;
  uint32_t Last;
};

constexpr uint32_t kTryCapacity = kReadLogCapacity;

// Groups the log into tries, in the order the core made them; returns how many.
uint32_t GroupTries(SettingTry* tries, uint32_t capacity);

// The read whose result the layered read returned: the last one of the try.
const ProfileRead& Answer(const SettingTry& attempt);

// True when the try read the additional file.
bool ReadAdditional(const SettingTry& attempt);

// The last try of section and key, spelled as the core spells them; false when there is none.
bool FindTry(const SettingTry* tries, uint32_t count, const char* section, const char* key,
             SettingTry* found);

// "main", "additional" or "other file".
const char* RoleName(FileRole role);

}  // namespace tolvane::query
