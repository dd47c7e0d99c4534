// The two-file settings store: raw reads from one file, and layered reads that take a key from the
// main file and turn to the additional file only when the main file lacks it. Nothing is cached.
#pragma once

#include <cstdint>

namespace tolvane {

// Raw reads from one file: one call of the platform's profile reader each.
uint32_t ReadProfileText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file);
int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file);

// Layered reads over settings.IniFile and settings.AddIniFile.
uint32_t ReadSettingText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity);
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue);

}  // namespace tolvane
