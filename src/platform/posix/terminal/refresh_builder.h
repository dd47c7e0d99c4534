// Turns what the status line wrote and what the terminal moved into the runs of one refresh.
#pragma once

#include "platform/posix/terminal/overlay_layer.h"
#include "platform/posix/terminal/overlay_render.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {

// Fills frame.Cells with the pending cells of the overlay (a code page byte becomes its character,
// a cell whose character or attribute was not written keeps the model's) and frame.Ghosts with the
// moved copies of our cells, painted from the model. A wide character of the model cut by an edge
// of our cells is blanked whole. A cell of ours that the terminal shows as drawn, with nothing
// moved or written over it since, is left out, so that an unchanged line adds no run. Marks our
// cells as drawn and the repaired cells as the model's in the model's ghost map: call it only for a
// refresh that is then written.
void ComposeRefresh(const OverlayLayer& overlay, int codePage, bool utf8Terminal,
                    ScreenModel* model, RefreshFrame* frame);

}  // namespace tolvane::posix
