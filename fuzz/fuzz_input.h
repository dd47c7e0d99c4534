// Splitting a fuzz input into the parts that a target gives to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::fuzz {

// The line that separates the parts of a text input.
constexpr std::string_view kPartBreak = "\n%%\n";

// The input cut at each kPartBreak into at most maxParts parts (the last one keeps any further
// breaks); missing parts are empty.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < maxParts) {
    size_t at = rest.find(kPartBreak);
    if (at == std::string_view::npos) {
      break;
    }
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartBreak.size());
  }
  parts.emplace_back(rest);
  parts.resize(maxParts);
  return parts;
}

// The first line of a part, and the part behind it.
inline std::string_view FirstLine(std::string_view text, std::string_view* rest) {
  size_t at = text.find('\n');
  if (at == std::string_view::npos) {
    *rest = std::string_view();
    return text;
  }
  *rest = text.substr(at + 1);
  return text.substr(0, at);
}

// A decimal number at the start of text (an optional '-'), or fallback when there is none; digits
// beyond nine are ignored so that the value stays in range.
inline int64_t LeadingNumber(std::string_view text, int64_t fallback) {
  size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) {
    ++i;
  }
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (digits++ < 9) {
      value = value * 10 + (text[i] - '0');
    }
  }
  if (digits == 0) {
    return fallback;
  }
  return negative ? -value : value;
}

}  // namespace tolvane::fuzz
