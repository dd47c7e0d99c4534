#include "platform/posix/glyph_probe.h"

#include <vterm.h>

#include "common/text.h"
#include "platform/posix/codepage.h"

namespace tolvane::posix {

namespace {

// libvterm's tables begin here: nothing below joins, nothing below is wide.
constexpr uint32_t kFirstMark = 0x300;
constexpr uint32_t kFirstWide = 0x1100;

}  // namespace

struct GlyphProbe::Impl {
  VTerm* Term;
  VTermScreen* Screen;

  // The cell at the top left after the bytes before and the code point.
  VTermScreenCell Probe(const char* before, uint32_t codePoint) {
    char bytes[16];
    uint32_t length = CopyText(bytes, sizeof bytes - 4, before);
    length += codepage::EncodeUtf8(codePoint, bytes + length);
    vterm_input_write(Term, bytes, length);
    VTermScreenCell cell{};
    vterm_screen_get_cell(Screen, VTermPos{0, 0}, &cell);
    return cell;
  }
};

GlyphProbe::GlyphProbe() : impl_(new Impl{}) {
  impl_->Term = vterm_new(1, 4);
  vterm_set_utf8(impl_->Term, 1);
  impl_->Screen = vterm_obtain_screen(impl_->Term);
  vterm_screen_reset(impl_->Screen, 1);
}

GlyphProbe::~GlyphProbe() {
  vterm_free(impl_->Term);
  delete impl_;
}

// A mark, written behind an 'a', joins its cell.
bool GlyphProbe::IsMark(uint32_t codePoint) {
  if (codePoint < kFirstMark || codePoint > 0x10FFFF) {
    return false;
  }
  VTermScreenCell cell = impl_->Probe("\x1b[Ha", codePoint);
  return cell.chars[0] == 'a' && cell.chars[1] == codePoint;
}

// A wide character, written on a cleared row, takes the cell and its right half. (The row is
// cleared first: libvterm takes a cell's width from whether a right half follows it.)
bool GlyphProbe::IsWide(uint32_t codePoint) {
  if (codePoint < kFirstWide || codePoint > 0x10FFFF) {
    return false;
  }
  VTermScreenCell cell = impl_->Probe("\x1b[H\x1b[2K", codePoint);
  return cell.chars[0] == codePoint && cell.width == 2;
}

}  // namespace tolvane::posix
