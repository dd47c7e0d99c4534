// Raw settings reads on Windows: the system's own profile reader.
#include "platform/profile.h"

#include <windows.h>

namespace tolvane::platform {

uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  return GetPrivateProfileStringA(section, key, defaultText, buffer, capacity, file);
}

int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  // The system call returns an unsigned number; the cast brings a negative one back, so a default
  // of -1 comes out as -1.
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, file));
}

bool ProfileFileExists(const char* file) {
  DWORD attributes = GetFileAttributesA(file);
  // A directory of that name does not count, and a path whose attributes cannot be read is taken
  // as absent.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace tolvane::platform
