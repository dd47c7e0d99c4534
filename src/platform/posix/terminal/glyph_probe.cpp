#include "platform/posix/terminal/glyph_probe.h"

#include <vterm.h>

#include "common/text.h"
#include "platform/portable/codepage.h"

namespace tolvane::posix {

namespace {

// libvterm's tables begin here: nothing below joins, nothing below is wide.
constexpr uint32_t kFirstMark = 0x300;
constexpr uint32_t kFirstWide = 0x1100;

}  // namespace

struct GlyphProbe::Impl {
  VTerm* Term;
  VTermStateCallbacks Callbacks;
  // The last glyph that the state put: its first two code points and its width.
  uint32_t First;
  uint32_t Second;
  int Width;

  static int OnGlyph(VTermGlyphInfo* info, VTermPos /*pos*/, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->First = info->chars[0];
    self->Second = info->chars[0] != 0 ? info->chars[1] : 0;
    self->Width = info->width;
    return 1;
  }

  // The glyph put last after the bytes before and the code point.
  void Probe(const char* before, uint32_t codePoint) {
    char bytes[16];
    uint32_t length = CopyText(bytes, sizeof bytes - 4, before);
    length += codepage::EncodeUtf8(codePoint, bytes + length);
    First = 0;
    Second = 0;
    Width = 0;
    vterm_input_write(Term, bytes, length);
  }
};

GlyphProbe::GlyphProbe() : impl_(new Impl{}) {
  impl_->Term = vterm_new(1, 4);
  vterm_set_utf8(impl_->Term, 1);
  VTermState* state = vterm_obtain_state(impl_->Term);
  impl_->Callbacks = VTermStateCallbacks{};
  impl_->Callbacks.putglyph = Impl::OnGlyph;
  vterm_state_set_callbacks(state, &impl_->Callbacks, impl_);
  vterm_state_reset(state, 1);
}

GlyphProbe::~GlyphProbe() {
  vterm_free(impl_->Term);
  delete impl_;
}

// A mark, written behind an 'a', joins its cell: the state puts the cell again with both.
bool GlyphProbe::IsMark(uint32_t codePoint) {
  if (codePoint < kFirstMark || codePoint > 0x10FFFF) {
    return false;
  }
  impl_->Probe("\x1b[Ha", codePoint);
  return impl_->First == 'a' && impl_->Second == codePoint;
}

// A wide character, written at the start of the row, is put with a width of two cells.
bool GlyphProbe::IsWide(uint32_t codePoint) {
  if (codePoint < kFirstWide || codePoint > 0x10FFFF) {
    return false;
  }
  impl_->Probe("\x1b[H", codePoint);
  return impl_->First == codePoint && impl_->Width == 2;
}

int GlyphProbe::Width(uint32_t codePoint) {
  if (codePoint > 0x10FFFF) {
    return 0;
  }
  impl_->Probe("\x1b[H", codePoint);
  bool alone = impl_->First == codePoint && impl_->Second == 0;
  return alone && (impl_->Width == 1 || impl_->Width == 2) ? impl_->Width : 0;
}

}  // namespace tolvane::posix
