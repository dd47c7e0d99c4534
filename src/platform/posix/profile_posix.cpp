// Settings file reads and the place search (platform/profile.h) through the portable INI reader.
#include "platform/portable/profile_file.h"
#include "platform/portable/profile_reader.h"
#include "platform/profile.h"

namespace tolvane::platform {

// Passes settings reads and the key search to the portable reader with their arguments unchanged,
// and keeps no state of its own; only the existence check interprets a result.
uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  return portable::ReadIniText(section, key, defaultText, buffer, capacity, file);
}

int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  // A missing or empty value gives defaultValue, but text that starts with no digit gives 0:
  // "12ab" reads as 12, "ab" as 0.
  return portable::ReadIniInt(section, key, defaultValue, file);
}

int32_t ProfileSearchKeys(const char* section, const char* const* keys, uint32_t keyCount,
                          char* buffer, uint32_t capacity, const char* mainFile,
                          const char* addFile) {
  return portable::SearchIniKeys(section, keys, keyCount, buffer, capacity, mainFile, addFile);
}

bool ProfileFileExists(const char* file) {
  // The answer comes from loading the file, so one that exists but does not reach kRead counts as
  // absent.
  return portable::LoadProfile(file).state == portable::FileState::kRead;
}

}  // namespace tolvane::platform
