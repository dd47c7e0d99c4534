// The whole of the child's screen painted again from the model, for a terminal that someone else
// wrote on meanwhile (a shell while we were stopped).
#pragma once

#include <string>

#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {

// Appends to out the bytes that paint every cell of the model's screen with its pen and then put
// back the child's pen, cursor, cursor visibility, modes and character sets (modes as the stream
// set them). The model is only read, through Cell, Pen and Cursor.
void AppendScreenRepaint(const ScreenModel& model, const StreamModes& modes, bool utf8Terminal,
                         std::string* out);

// Appends to out the bytes that hand the terminal back as a shell expects it: the main screen,
// the mouse and the paste off, the cursor keys and the keypad normal, the whole screen as the
// region, the default pen and the cursor shown. For a stop and an end that the child did not
// finish itself.
void AppendLeave(const StreamModes& modes, std::string* out);

// The same for a fatal signal, where the modes cannot be read: every mode turned off. Static
// texts: the first for the main screen, the second for the alternate one.
extern const char kLeaveMain[];
extern const char kLeaveAlt[];

}  // namespace tolvane::posix
