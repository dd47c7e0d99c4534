// How libvterm takes a code point: as a combining mark, which joins the character written before
// it and takes no cell of its own, or as a wide character, two cells. libvterm keeps its tables to
// itself, so a small terminal of its own (its state layer alone) is asked.
#pragma once

#include <cstdint>

namespace tolvane::posix {

class GlyphProbe {
 public:
  GlyphProbe();
  ~GlyphProbe();
  GlyphProbe(const GlyphProbe&) = delete;
  GlyphProbe& operator=(const GlyphProbe&) = delete;

  bool IsMark(uint32_t codePoint);
  bool IsWide(uint32_t codePoint);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tolvane::posix
