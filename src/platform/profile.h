// Raw reads from one INI-format settings file, one call of the platform's profile reader each.
#pragma once

#include <cstdint>

namespace tolvane::platform {

// The buffer receives the key's value, or the default when the file, the section or the key is
// absent, cut to at most capacity - 1 characters and ended by a zero byte. Returns the number of
// characters stored, terminator not counted.
uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file);

// The key's value as a number when the key is present, the default when it is absent.
int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file);

// The place search in one call: the keys in order, each read from the section as the layered
// settings read takes it (the main file first; the additional file, when one is named, for a key
// that the main file lacks), until one answers with at least one character. Returns that key's
// index with its value in the buffer, or -1. POSIX answers with one pass over each file and keeps
// the files between calls; Windows asks the system's reader key by key.
int32_t ProfileSearchKeys(const char* section, const char* const* keys, uint32_t keyCount,
                          char* buffer, uint32_t capacity, const char* mainFile,
                          const char* addFile);

// Whether the settings file exists where the profile reader would look for it.
bool ProfileFileExists(const char* file);

}  // namespace tolvane::platform
