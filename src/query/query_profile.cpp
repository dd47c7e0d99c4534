// The profile operations of tolvane-query: each read goes to the real reader of the platform, the
// same one that tolvane uses, and is recorded in the read log.
#include <cstring>

#include "platform/profile.h"
#include "query/query_platform.h"
#include "query/read_log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/portable/profile_file.h"
#include "platform/portable/profile_reader.h"
#endif

namespace tolvane {

namespace {

// The one place where text is read, for recorded and unrecorded reads alike, so both get the same
// answer for the same key.
uint32_t RealReadText(const char* section, const char* key, const char* defaultText, char* buffer,
                      uint32_t capacity, const char* file) {
#ifdef _WIN32
  return GetPrivateProfileStringA(section, key, defaultText, buffer, capacity, file);
#else
  return portable::ReadIniText(section, key, defaultText, buffer, capacity, file);
#endif
}

int32_t RealReadInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
#ifdef _WIN32
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, file));
#else
  return portable::ReadIniInt(section, key, defaultValue, file);
#endif
}

// Two defaults that no value equals at the same time: a key that returns each of them is absent.
constexpr char kProbeDefaultA[] = "\x01?a";
constexpr char kProbeDefaultB[] = "\x01?b";
// Must hold either default whole, 3 characters and the ending zero, or an absent key would not
// compare equal. A longer value may be cut, since only its being empty or not matters.
constexpr uint32_t kProbeCapacity = 8;

}  // namespace

namespace platform {

// Records after the read, since the log takes the result as well as the question. With a capacity
// of 0 the buffer holds no text that could be read, so "" is logged in its place.
uint32_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                         char* buffer, uint32_t capacity, const char* file) {
  uint32_t count = RealReadText(section, key, defaultText, buffer, capacity, file);
  query::RecordTextRead(section, key, defaultText, capacity == 0 ? "" : buffer, count, file);
  return count;
}

// The log gets both the default and the value, whether or not they are equal.
int32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                       const char* file) {
  int32_t value = RealReadInt(section, key, defaultValue, file);
  query::RecordIntRead(section, key, defaultValue, value, file);
  return value;
}

// A directory does not count as a file on Windows; elsewhere the file has to be readable, as it is
// loaded to find out. This question is not recorded.
bool ProfileFileExists(const char* file) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(file);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  return portable::LoadProfile(file).state == portable::FileState::kRead;
#endif
}

}  // namespace platform

namespace query {

// Asks twice with different defaults, because one answer could be a real value that equals the
// default. If the file held the text of kProbeDefaultA, the first read would match but the second
// would return that text again and not kProbeDefaultB, so the key counts as present.
KeyState ProbeKey(const char* file, const char* section, const char* key) {
  char first[kProbeCapacity];
  char second[kProbeCapacity];
  uint32_t count = RealReadText(section, key, kProbeDefaultA, first, kProbeCapacity, file);
  RealReadText(section, key, kProbeDefaultB, second, kProbeCapacity, file);
  if (std::strcmp(first, kProbeDefaultA) == 0 && std::strcmp(second, kProbeDefaultB) == 0) {
    return KeyState::kAbsent;
  }
  // The key is present here, so a count of 0 can only come from an empty value.
  return count == 0 ? KeyState::kEmpty : KeyState::kValue;
}

// The same read as ProfileReadText without the log entry, so the query's own questions do not mix
// with the reads being recorded.
uint32_t ReadUnrecorded(const char* file, const char* section, const char* key,
                        const char* defaultText, char* buffer, uint32_t capacity) {
  return RealReadText(section, key, defaultText, buffer, capacity, file);
}

uint32_t ListSections(const char* file, char* buffer, uint32_t capacity) {
  // A null section asks the reader for the names of the sections instead of a value.
  return RealReadText(nullptr, nullptr, "", buffer, capacity, file);
}

}  // namespace query

}  // namespace tolvane
