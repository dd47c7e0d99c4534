// Passthrough: the child's bytes go to the terminal untouched, and our cells are drawn on top of
// them at safe points. These are its three steps on a session (its model, tracker, pending wrap,
// overlay, title and refresh schedule), apart from the relay loop's I/O, so that the output
// fuzzer drives the very steps that the program runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/session.h"

namespace tolvane::posix::passthrough {

// Waits until the model has taken every byte handed over; then a title of ours made before the
// child's last one is dropped (the next tick makes it again from the child's). Whatever reads the
// model, the tracker, the pending wrap or the title calls this first.
void CatchUp(Session* session);

// A chunk of the child's output: to the terminal, and to the model (on its thread once the
// session's feed runs).
void OnChildOutput(Session* session, const char* data, size_t length);

// A timed wait of milliseconds begins now: what waits to be drawn falls due (a tick's cells are
// dropped once after a resize).
void BeginWait(Session* session, int64_t now, uint32_t milliseconds);

// The due refresh is tried now: drawn when the stream stands at a safe point (or a fragile one
// past its cap), else left for a later try.
void Refresh(Session* session, int64_t now);

// Our title, when one waits and the stream stands after a whole sequence: it needs no safe
// point for cells, and goes at once, before the child can set another title and make it stale.
void SendTitle(Session* session);

// The terminal's window has this size now; a size that does not change changes nothing.
void Resize(Session* session, int rows, int cols);

}  // namespace tolvane::posix::passthrough
