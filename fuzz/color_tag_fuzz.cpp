// SplitColorTag and SumDigits on any text. Invariants: SumDigits equals the digits' value modulo
// 2^32 computed another way (powers of ten from the right); SplitColorTag cuts the text exactly at
// its first ";C:" and returns the low 16 bits of the digits from there on, or leaves the text
// alone and returns the default color; a second split finds nothing more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/color_tag.h"
#include "config/settings.h"

namespace {

uint32_t DigitValue(const char* text) {
  size_t length = std::strlen(text);
  uint32_t value = 0;
  uint32_t power = 1;
  for (size_t i = length; i > 0; --i) {
    char c = text[i - 1];
    if (c >= '0' && c <= '9') {
      value += static_cast<uint32_t>(c - '0') * power;
      power *= 10U;
    }
  }
  return value;
}

void CheckAt(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, #condition)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tolvane::settings;
  std::string original(reinterpret_cast<const char*>(data), size);
  original.resize(std::strlen(original.c_str()));  // the text ends at its first NUL
  settings.Color = static_cast<tolvane::Attribute>(size * 2654435761U);

  Check(static_cast<uint32_t>(tolvane::SumDigits(original.c_str())) ==
        DigitValue(original.c_str()));

  std::string text = original;
  tolvane::Attribute color = tolvane::SplitColorTag(text.data());
  size_t cut = std::strlen(text.c_str());
  size_t tag = original.find(";C:");
  if (tag == std::string::npos) {
    Check(cut == original.size() && text == original);
    Check(color == settings.Color);
  } else {
    Check(cut == tag && original.compare(0, cut, text.c_str()) == 0);
    Check(color == static_cast<tolvane::Attribute>(DigitValue(original.c_str() + tag) & 0xFFFFU));
    Check(text.compare(cut + 1, std::string::npos, original, cut + 1) == 0);  // only one byte set
  }

  std::string again(text.c_str());
  Check(tolvane::SplitColorTag(again.data()) == settings.Color && again == text.c_str());
  return 0;
}
