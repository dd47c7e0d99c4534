// A settings path that starts in the user's home directory.
#pragma once

#include <cstdint>

namespace tolvane::posix {

// A leading "~/" becomes $HOME/ in place, cut to capacity - 1 bytes; any other path, or no HOME,
// leaves the path as it is. "~user/" is not expanded.
void ExpandHome(char* path, uint32_t capacity);

}  // namespace tolvane::posix
