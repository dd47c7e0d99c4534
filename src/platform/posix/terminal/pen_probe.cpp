/*
 * Builds the effect table by resetting a tiny libvterm state before each SGR parameter, sending
 * that parameter alone and recording the attributes reported through the callback.
 */
#include "platform/posix/terminal/pen_probe.h"

#include <cstdio>

namespace tolvane::posix {

int PenProbe::Record(VTermAttr attr, VTermValue* value, void* user) {
  auto* self = static_cast<PenProbe*>(user);
  uint32_t p = self->recording_;
  if (self->counts_[p] < kMostEffects) {
    self->effects_[p][self->counts_[p]++] = PenEffect{attr, *value};
  }
  return 1;
}

PenProbe::PenProbe() {
  VTerm* term = vterm_new(1, 4);
  VTermState* state = vterm_obtain_state(term);
  VTermStateCallbacks callbacks{};
  callbacks.setpenattr = Record;
  vterm_state_set_callbacks(state, &callbacks, this);
  for (uint32_t p = 0; p <= kLast; ++p) {
    if (!Takes(p)) {
      continue;
    }
    recording_ = p;
    vterm_state_reset(state, 1);
    // The reset reports pen attributes through Record too, so the count returns to 0 after it and
    // before the sequence is sent.
    counts_[p] = 0;
    char sgr[16];
    int n = std::snprintf(sgr, sizeof sgr, "\x1b[%um", p);
    vterm_input_write(term, sgr, static_cast<size_t>(n));
  }
  vterm_free(term);
}

}  // namespace tolvane::posix
