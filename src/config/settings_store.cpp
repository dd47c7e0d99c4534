/*
 * Reads settings from a main file with an additional file behind it. A layered read first asks the
 * main file with a marker as the default; getting the marker back means the key is missing, and
 * only then does the additional file answer with the caller's default. The ReadSetting functions
 * take both file names from settings, so IniFile and AddIniFile must be filled before they are
 * called.
 */
#include "config/settings_store.h"

#include <cstring>

#include "config/settings.h"
#include "platform/profile.h"

namespace tolvane {

namespace {

// What a layered read asks the main file for, to tell a missing key from any real value.
constexpr char kAbsentText[] = "\"";
constexpr int32_t kAbsentInt = 555;
constexpr int32_t kAbsentIntSecond = 556;

}  // namespace

uint32_t ReadProfileText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  return platform::ProfileReadText(section, key, defaultText, buffer, capacity, file);
}

int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  return platform::ProfileReadInt(section, key, defaultValue, file);
}

uint32_t ReadLayeredText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* mainFile,
                         const char* addFile) {
  if (addFile == nullptr || addFile[0] == '\0') {
    return ReadProfileText(section, key, defaultText, buffer, capacity, mainFile);
  }
  uint32_t count = ReadProfileText(section, key, kAbsentText, buffer, capacity, mainFile);
  // A key that is present but empty also differs from the marker, so it returns 0 here and hides
  // the additional file's value. Capacity 0 is tested first because the buffer then has no byte to
  // compare.
  if (capacity == 0 || std::strcmp(buffer, kAbsentText) != 0) {
    return count;
  }
  return ReadProfileText(section, key, defaultText, buffer, capacity, addFile);
}

int32_t SearchKeysByKey(const char* section, const char* const* keys, uint32_t keyCount,
                        char* buffer, uint32_t capacity, const char* mainFile,
                        const char* addFile) {
  for (uint32_t i = 0; i < keyCount; ++i) {
    // An empty value counts as a miss, and the search moves on to the next key.
    if (ReadLayeredText(section, keys[i], "", buffer, capacity, mainFile, addFile) > 0) {
      return static_cast<int32_t>(i);
    }
  }
  if (capacity > 0) {
    // With keyCount 0 no read has touched the buffer, so it is emptied here to go with the -1.
    buffer[0] = '\0';
  }
  return -1;
}

uint32_t ReadSettingText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity) {
  return ReadLayeredText(section, key, defaultText, buffer, capacity, settings.IniFile,
                         settings.AddIniFile);
}

int32_t SearchSettingKeys(const char* section, const char* const* keys, uint32_t keyCount,
                          char* buffer, uint32_t capacity) {
  return platform::ProfileSearchKeys(section, keys, keyCount, buffer, capacity, settings.IniFile,
                                     settings.AddIniFile);
}

int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue) {
  if (settings.AddIniFile[0] == '\0') {
    return ReadProfileInt(section, key, defaultValue, settings.IniFile);
  }
  int32_t value = ReadProfileInt(section, key, kAbsentInt, settings.IniFile);
  if (value != kAbsentInt) {
    return value;
  }
  // A result of 555 may be a real value or the default, so a second read with another default
  // decides. A stored 555 comes back as 555 again and is returned; a missing key now gives 556 and
  // falls through to the additional file.
  if (ReadProfileInt(section, key, kAbsentIntSecond, settings.IniFile) != kAbsentIntSecond) {
    return kAbsentInt;
  }
  return ReadProfileInt(section, key, defaultValue, settings.AddIniFile);
}

}  // namespace tolvane
