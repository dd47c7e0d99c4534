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
  // How the state puts a code point that is no mark, at the start of a row: its width (1 or 2),
  // or 0 when it puts something else or nothing.
  int Width(uint32_t codePoint);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tolvane::posix
