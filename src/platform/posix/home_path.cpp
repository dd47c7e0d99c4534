/*
 * Builds the expanded path in a string of its own, since the result overwrites the buffer it is
 * read from.
 */
#include "platform/posix/home_path.h"

#include <cstdlib>
#include <string>

#include "common/text.h"

namespace tolvane::posix {

void ExpandHome(char* path, uint32_t capacity) {
  const char* home = std::getenv("HOME");
  if (capacity < 3 || path[0] != '~' || path[1] != '/' || home == nullptr || home[0] == '\0') {
    return;
  }
  std::string expanded = home;
  while (expanded.size() > 1 && expanded.back() == '/') {
    expanded.pop_back();
  }
  // The rest begins with its own slash: with HOME "/", "~/x" gives "/x", not "//x".
  if (expanded == "/") {
    expanded.clear();
  }
  expanded += path + 1;
  CopyText(path, capacity, expanded.c_str());
}

}  // namespace tolvane::posix
