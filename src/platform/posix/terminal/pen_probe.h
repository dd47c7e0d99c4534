// What an SGR parameter does to the pen, as libvterm's state does it: the attributes that it sets
// and their values, asked once of a small terminal of libvterm's own. The screen model then
// carries out the common SGR sequences itself, with the very values that the state's callbacks
// would give it.
#pragma once

#include <vterm.h>

#include <cstdint>

namespace tolvane::posix {

struct PenEffect {
  VTermAttr Attr;
  VTermValue Value;
};

class PenProbe {
 public:
  PenProbe();
  ~PenProbe() = default;
  PenProbe(const PenProbe&) = delete;
  PenProbe& operator=(const PenProbe&) = delete;

  // The parameters taken: 0 to 37, 39 to 47, 49, 90 to 97 and 100 to 107 (not 38 and 48, which
  // take more parameters), each of which sets the same attributes from any pen.
  static bool Takes(uint32_t parameter) {
    return parameter <= kLast && parameter != 38 && parameter != 48 &&
           (parameter < 50 || (parameter >= 90 && parameter <= 97) || parameter >= 100);
  }
  // What the parameter sets, in the order that the state sets it (none for one that it ignores).
  const PenEffect* Effects(uint32_t parameter, int* count) const {
    *count = counts_[parameter];
    return effects_[parameter];
  }

  static constexpr uint32_t kLast = 107;  // the highest parameter taken

 private:
  static constexpr int kMostEffects = 16;
  static int Record(VTermAttr attr, VTermValue* value, void* user);
  PenEffect effects_[kLast + 1][kMostEffects]{};
  uint8_t counts_[kLast + 1]{};
  uint32_t recording_ = 0;
};

}  // namespace tolvane::posix
