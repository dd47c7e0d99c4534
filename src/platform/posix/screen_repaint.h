// The whole of the child's screen painted again from the model, for a terminal that someone else
// wrote on meanwhile (a shell while we were stopped).
#pragma once

#include <string>

#include "platform/posix/screen_model.h"
#include "platform/posix/stream_tracker.h"

namespace tolvane::posix {

// Appends to out the bytes that paint every cell of the model's screen with its pen and then put
// back the child's pen, cursor, cursor visibility, modes and character sets (modes as the stream
// set them). The model is only read, through Cell, Pen and Cursor.
void AppendScreenRepaint(const ScreenModel& model, const StreamModes& modes, bool utf8Terminal,
                         std::string* out);

}  // namespace tolvane::posix
