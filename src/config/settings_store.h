// The two-file settings store: raw reads from one file, and layered reads that take a key from the
// main file and turn to the additional file only when the main file lacks it. Nothing is cached
// here (the POSIX place search keeps its files).
#pragma once

#include <cstdint>

namespace tolvane {

// Raw reads from one file: one call of the platform's profile reader each.
uint32_t ReadProfileText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file);
int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file);

// A layered read over two named files: the main file's value, or the additional file's when the
// main file lacks the key (no additional file when addFile is empty).
uint32_t ReadLayeredText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* mainFile,
                         const char* addFile);

// The place search key by key: the first key, in order, whose layered read stores at least one
// character. Returns its index, or -1. The reference for platform::ProfileSearchKeys.
int32_t SearchKeysByKey(const char* section, const char* const* keys, uint32_t keyCount,
                        char* buffer, uint32_t capacity, const char* mainFile, const char* addFile);

// Layered reads over settings.IniFile and settings.AddIniFile.
uint32_t ReadSettingText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity);
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue);

// The place search over settings.IniFile and settings.AddIniFile in one platform call.
int32_t SearchSettingKeys(const char* section, const char* const* keys, uint32_t keyCount,
                          char* buffer, uint32_t capacity);

}  // namespace tolvane
