// The real terminal's modes: raw while the child runs, and put back on every way out: the normal
// end, the child killed, a start failure, a fatal signal in this program, and exit().
#pragma once

namespace tolvane::posix {

// Saves the mode of the terminal on fd and makes it raw (cfmakeraw: no echo, no line editing,
// no output processing, no signals from keys). Registers the restore for exit() and for fatal
// signals. False when fd is no terminal or the mode cannot be set.
bool EnterRawMode(int fd);

// Bytes written to standard output by the restore (the title pop); a static text. Registers the
// restore as EnterRawMode does.
void SetRestoreBytes(const char* bytes);

// Puts back the saved mode (TCSADRAIN) and writes the restore bytes, once. Async-signal-safe.
void RestoreTerminal();

}  // namespace tolvane::posix
