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

// Bytes written by the fatal-signal handler before the restore (the child's modes turned off);
// a static text or null.
void SetLeaveBytes(const char* bytes);

// The restore bytes, handed to the caller and not written by the restore: for an end in the
// relay loop, which writes them behind the output still queued. Null when none are left.
const char* TakeRestoreBytes();

// Puts back the saved mode (TCSADRAIN) and writes the restore bytes, once. Async-signal-safe.
void RestoreTerminal();

// The same, after showing the cursor that the child may have hidden: for an end that the child
// did not finish itself (a signal) and for a stop. Async-signal-safe.
void RestoreTerminalShowingCursor();

// Makes the terminal of EnterRawMode raw again after a stop (the shell sets its own mode), from
// the mode saved at the start. False when raw mode was never entered or cannot be set.
bool ResumeRawMode();

}  // namespace tolvane::posix
