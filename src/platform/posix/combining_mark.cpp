#include "platform/posix/combining_mark.h"

#include <vterm.h>

#include "platform/posix/codepage.h"

namespace tolvane::posix {

namespace {

// libvterm's table begins here; nothing below it joins.
constexpr uint32_t kFirstMark = 0x300;

}  // namespace

struct MarkProbe::Impl {
  VTerm* Term;
  VTermScreen* Screen;
};

MarkProbe::MarkProbe() : impl_(new Impl{}) {
  impl_->Term = vterm_new(1, 4);
  vterm_set_utf8(impl_->Term, 1);
  impl_->Screen = vterm_obtain_screen(impl_->Term);
  vterm_screen_reset(impl_->Screen, 1);
}

MarkProbe::~MarkProbe() {
  vterm_free(impl_->Term);
  delete impl_;
}

// A mark, written behind an 'a', joins its cell.
bool MarkProbe::IsMark(uint32_t codePoint) {
  if (codePoint < kFirstMark || codePoint > 0x10FFFF) {
    return false;
  }
  char bytes[8] = {'\x1b', '[', 'H', 'a'};
  uint32_t length = 4 + codepage::EncodeUtf8(codePoint, bytes + 4);
  vterm_input_write(impl_->Term, bytes, length);
  VTermScreenCell cell{};
  return vterm_screen_get_cell(impl_->Screen, VTermPos{0, 0}, &cell) != 0 && cell.chars[0] == 'a' &&
         cell.chars[1] == codePoint;
}

}  // namespace tolvane::posix
