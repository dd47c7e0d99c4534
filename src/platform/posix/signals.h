// Signals reach the relay loop through a self-pipe: the handlers only write the signal's number
// into it, so no burst of ours is ever cut in half by a handler.
#pragma once

namespace tolvane::posix {

// Once: SIGCHLD, SIGWINCH, SIGTSTP, SIGCONT, the four forwarded to the child (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) and every other signal from outside whose default action ends the process
// (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPROF, the real-time ones, ...) go to
// the pipe; SIGPIPE is ignored (a write then fails with EPIPE). False when the pipe cannot be made.
bool InstallSignalPipe();

// The end to select on, -1 before InstallSignalPipe.
int SignalPipeFd();

// The next signal number from the pipe, 0 when none waits.
int TakeSignal();

// SIGTERM, SIGHUP, SIGINT, SIGQUIT: passed on to the child.
bool IsForwardedSignal(int number);
// A piped signal that ends us at once, after the terminal is put back.
bool IsEndingSignal(int number);

// Ends the process by the signal's default action (no core file), so that the parent sees the
// signal (a shell: status 128 + number). Call it with the terminal put back.
[[noreturn]] void EndBySignal(int number);

// Stops the process as SIGTSTP's default action does and returns once it is continued.
void StopBySignal();

// Blocks the piped signals around the fork, so that none is handled in between.
void BlockPipedSignals();
void UnblockPipedSignals();

// In the child before exec: every disposition changed here back to the default, an empty mask.
void ResetSignalsForChild();

}  // namespace tolvane::posix
