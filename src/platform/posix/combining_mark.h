// Whether libvterm takes a code point for a combining mark: one that joins the character written
// before it and takes no cell of its own. libvterm keeps its table to itself, so a small screen of
// its own is asked.
#pragma once

#include <cstdint>

namespace tolvane::posix {

class MarkProbe {
 public:
  MarkProbe();
  ~MarkProbe();
  MarkProbe(const MarkProbe&) = delete;
  MarkProbe& operator=(const MarkProbe&) = delete;

  bool IsMark(uint32_t codePoint);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tolvane::posix
