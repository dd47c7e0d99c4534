/*
 * Separates a text from the color written behind it, falling back to settings.Color, so that
 * setting must be loaded before tagged texts are split.
 */
#include "config/color_tag.h"

#include <cstring>

#include "config/settings.h"

namespace tolvane {

int32_t SumDigits(const char* text) {
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') {
      value = value * 10U + static_cast<uint32_t>(*c - '0');
    }
  }
  return static_cast<int32_t>(value);
}

Attribute SplitColorTag(char* text) {
  size_t length = std::strlen(text);
  if (length <= 2) {
    return settings.Color;
  }
  for (size_t i = 0; i + 2 < length; ++i) {
    if (text[i] == ';' && text[i + 1] == 'C' && text[i + 2] == ':') {
      // The number must be read before the cut below, which would leave SumDigits an empty text
      // and color 0. A value of 65537 wraps to 1.
      auto color = static_cast<Attribute>(static_cast<uint32_t>(SumDigits(text + i)) & 0xFFFFU);
      text[i] = '\0';
      return color;
    }
  }
  return settings.Color;
}

}  // namespace tolvane
