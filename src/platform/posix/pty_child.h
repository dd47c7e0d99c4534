// The child on a new pseudo-terminal: started with an exec failure reported through a
// close-on-exec pipe, so that a failure is known before the real terminal is touched.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct termios;
struct winsize;

namespace tolvane::posix {

struct PtyChild {
  pid_t Pid = -1;
  int Master = -1;  // ours: the child's output comes out here, the keys go in
  int Slave = -1;   // kept open until the child is reaped, so that no output is lost on close
};

// Starts args[0] (searched in PATH when it has no '/') with args on a new pty of the given size
// and mode (the mode may be null), as a session leader with the pty as its controlling terminal,
// in directory (empty: the current one). A relative program path with a '/' is taken from the
// current directory, not from directory. Returns 0, or the errno of the failure; *inDirectory
// tells whether it was the change into directory that failed.
int StartOnPty(const std::vector<std::string>& args, const std::string& directory,
               const struct termios* mode, const struct winsize* size, PtyChild* child,
               bool* inDirectory);

// Reaps the child when it has ended (without waiting); *waitStatus gets waitpid's status.
bool ReapChild(const PtyChild& child, int* waitStatus);

// The program's exit status for a waitpid status: the child's own, or 128+N for signal N.
int ExitStatusOf(int waitStatus);

}  // namespace tolvane::posix
