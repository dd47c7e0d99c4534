#include "display/node_capture.h"

#include <cstring>

#include "common/text.h"
#include "config/color_tag.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "display/console_screen.h"
#include "platform/console.h"

namespace tolvane {

LineMemory lineMemory[2];

namespace {

constexpr uint32_t kTokenCapacity = 80;
constexpr uint32_t kCaptureWidth = 16;
constexpr uint32_t kPlaceReadCapacity = 199;
constexpr char kPlaceSection[] = "City";

// The fallback keys of an address: itself, then for each '.', '/' or ':' from the end the key
// cut after it with '*' and the key cut before it, and last "*". A captured token has at most
// kCaptureWidth - 1 separators.
constexpr uint32_t kMaxKeys = 2 * kCaptureWidth + 2;
char fallbackKeys[kMaxKeys][kTokenCapacity + 2];
const char* fallbackList[kMaxKeys];

// The position of the nearest '.', '/' or ':' from the end of key, or -1.
int32_t LastSeparator(const char* key) {
  for (int32_t i = static_cast<int32_t>(std::strlen(key)) - 1; i >= 0; --i) {
    if (key[i] == '.' || key[i] == '/' || key[i] == ':') {
      return i;
    }
  }
  return -1;
}

uint32_t BuildFallbackKeys(const char* token) {
  uint32_t count = 0;
  char key[kTokenCapacity + 2];
  CopyText(key, token);
  CopyText(fallbackKeys[count++], key);
  for (;;) {
    int32_t separator = LastSeparator(key);
    if (separator < 0 || count + 3 > kMaxKeys) {
      break;
    }
    key[separator + 1] = '*';
    key[separator + 2] = '\0';
    CopyText(fallbackKeys[count++], key);
    key[separator] = '\0';
    CopyText(fallbackKeys[count++], key);
  }
  CopyText(fallbackKeys[count++], "*");
  for (uint32_t i = 0; i < count; ++i) {
    fallbackList[i] = fallbackKeys[i];
  }
  return count;
}

// Searches the place table from the exact address through ever wider keys to "*": one call that
// answers the whole list. The place receives what the key that answered reads as.
bool SearchPlace(const char* token, char* place) {
  uint32_t count = BuildFallbackKeys(token);
  return SearchSettingKeys(kPlaceSection, fallbackList, count, place, kPlaceReadCapacity) >= 0;
}

LineMemory& MemoryOf(int16_t row) { return lineMemory[row == kFirstNodeRow ? 0 : 1]; }

}  // namespace

void ResetLineMemory() { std::memset(lineMemory, 0, sizeof lineMemory); }

bool IsNodeAddress(const char* token) {
  bool colonSeen = false;
  for (const char* c = token; *c != '\0'; ++c) {
    if (*c == '/') {
      return colonSeen;
    }
    if (*c == ':') {
      colonSeen = true;
    }
  }
  return false;
}

bool CaptureNode(int16_t row, char* place, Attribute* color) {
  char buffer[kTokenCapacity] = {};
  uint32_t read = 0;
  CellPos at{static_cast<int16_t>(settings.DispHdrNodeX & 0xFFFF), row};
  platform::ReadScreenCharacters(consoleScreen, buffer, kCaptureWidth, at, &read);

  uint32_t first = 0;
  while (first < kCaptureWidth && !(buffer[first] >= '0' && buffer[first] <= '9')) {
    ++first;
  }
  if (first == kCaptureWidth || (first > 0 && buffer[first - 1] == '(')) {
    return false;
  }
  char* token = buffer + first;
  token[std::strcspn(token, " ")] = '\0';
  if (!IsNodeAddress(token)) {
    return false;
  }

  LineMemory& memory = MemoryOf(row);
  if (std::strcmp(token, memory.LastAddress) == 0) {
    CopyText(place, kPlaceCapacity, memory.LastPlace);
    *color = memory.LastColor;
    return true;
  }
  if (!SearchPlace(token, place)) {
    return false;
  }
  *color = SplitColorTag(place);
  CopyText(memory.LastAddress, token);
  CopyText(memory.LastPlace, place);
  memory.LastColor = *color;
  return true;
}

}  // namespace tolvane
