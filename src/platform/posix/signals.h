// Signals reach the relay loop through a self-pipe: the handlers only write the signal's number
// into it, so no burst of ours is ever cut in half by a handler.
#pragma once

namespace tolvane::posix {

// Once: SIGCHLD, SIGWINCH, SIGTERM, SIGHUP, SIGINT and SIGQUIT go to the pipe; SIGPIPE and SIGTSTP
// are ignored (a stop would leave the terminal raw). False when the pipe cannot be made.
bool InstallSignalPipe();

// The end to select on, -1 before InstallSignalPipe.
int SignalPipeFd();

// The next signal number from the pipe, 0 when none waits.
int TakeSignal();

// Blocks the piped signals around the fork, so that none is handled in between.
void BlockPipedSignals();
void UnblockPipedSignals();

// In the child before exec: every disposition changed here back to the default, an empty mask.
void ResetSignalsForChild();

}  // namespace tolvane::posix
