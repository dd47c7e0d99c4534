// The portable INI reader: behaves like the Windows profile reader (GetPrivateProfileStringA and
// GetPrivateProfileIntA) for every rule that matters to application settings files. It keeps no
// cache: every call reads the file whole, in one read, and scans it.
#pragma once

#include <cstdint>

namespace tolvane::portable {

uint32_t ReadIniText(const char* section, const char* key, const char* defaultText, char* buffer,
                     uint32_t capacity, const char* file);

int32_t ReadIniInt(const char* section, const char* key, int32_t defaultValue, const char* file);

}  // namespace tolvane::portable
