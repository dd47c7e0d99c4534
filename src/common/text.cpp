/*
 * Bounded text building in layers: AppendNumber makes digits and hands them to AppendText, which
 * finds the end of the target and leaves the write of bytes and terminator to CopyText.
 */
#include "common/text.h"

#include <cstring>

namespace tolvane {

int32_t FindText(const char* text, const char* pattern) {
  const char* hit = std::strstr(text, pattern);
  return hit == nullptr ? kTextNotFound : static_cast<int32_t>(hit - text);
}

uint32_t TextLength(const char* text, uint32_t limit) {
  const void* end = std::memchr(text, 0, limit);
  if (end == nullptr) {
    return limit;
  }
  return static_cast<uint32_t>(static_cast<const char*>(end) - text);
}

uint32_t CopyText(char* target, uint32_t capacity, const char* source, uint32_t count) {
  if (capacity == 0) {
    return 0;
  }
  // One byte stays reserved for the terminator: capacity 4 and "hello" give limit 3 and store
  // "hel". Capacity 0 has returned above, so the subtraction cannot wrap.
  uint32_t limit = capacity - 1 < count ? capacity - 1 : count;
  uint32_t length = TextLength(source, limit);
  std::memmove(target, source, length);
  target[length] = '\0';
  return length;
}

uint32_t AppendText(char* target, uint32_t capacity, const char* source, uint32_t count) {
  if (capacity == 0) {
    return 0;
  }
  uint32_t used = TextLength(target, capacity - 1);
  return used + CopyText(target + used, capacity - used, source, count);
}

uint32_t AppendNumber(char* target, uint32_t capacity, uint32_t value) {
  // The largest value, 4294967295, needs 10 digits and a terminator.
  char digits[12];
  uint32_t at = sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return AppendText(target, capacity, digits + at);
}

}  // namespace tolvane
