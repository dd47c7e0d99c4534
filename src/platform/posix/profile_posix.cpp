// Settings file reads (platform/profile.h) through the portable INI reader.
#include "platform/posix/profile_file.h"
#include "platform/posix/profile_reader.h"
#include "platform/profile.h"

namespace tolvane::platform {

uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  return portable::ReadIniText(section, key, defaultText, buffer, capacity, file);
}

int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  return portable::ReadIniInt(section, key, defaultValue, file);
}

bool ProfileFileExists(const char* file) {
  return portable::LoadProfile(file).state == portable::FileState::kRead;
}

}  // namespace tolvane::platform
