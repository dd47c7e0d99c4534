// The place search key by key, for the platforms whose profile reader answers one key a call: the
// Windows system reader (which keeps parsed copies of its files itself), and the readers that
// record or count every read (tolvane-query, the tests, the fuzz targets).
#include "config/settings_store.h"
#include "platform/profile.h"

namespace tolvane::platform {

int32_t ProfileSearchKeys(const char* section, const char* const* keys, uint32_t keyCount,
                          char* buffer, uint32_t capacity, const char* mainFile,
                          const char* addFile) {
  return SearchKeysByKey(section, keys, keyCount, buffer, capacity, mainFile, addFile);
}

}  // namespace tolvane::platform
