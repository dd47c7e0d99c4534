// The one record of a run's session: the child and its pty, and the real terminal as the relay
// loop keeps it (its output, the keys on their way to the child, the title saved, a stop). The
// child's screen and our cells on it are the passthrough's (passthrough.h).
#pragma once

#include <string>

#include "platform/posix/pty_child.h"
#include "platform/posix/terminal_output.h"

namespace tolvane::posix {

struct Session {
  // the child
  PtyChild Child;           // pid, master and slave of its pty
  bool Started = false;     // the child was started
  bool Reaped = false;      // waitpid has reported its end
  bool Ended = false;       // reaped, its output relayed and the terminal restored
  int WaitStatus = 0;       // waitpid's status once reaped
  bool MasterOpen = false;  // the master still gives output
  int EndSignal = 0;        // a signal forwarded to the child that ends us with it

  // the real terminal
  TerminalOutput Output;     // standard output and the bytes it could not take yet
  bool StdinOpen = false;    // standard input is read for keys
  int SizeFd = -1;           // the terminal the window size is read from, -1 for none
  std::string KeyQueue;      // keys read, not yet taken by the master
  bool InputEnded = false;   // standard input has ended: the child gets its end of input
  char LastKey = '\n';       // the last key the master took
  bool TitlePushed = false;  // the terminal's title is saved and its restore not yet written
  bool Resumed = false;      // we stopped and took the terminal back: the next SIGCONT is ours
};

Session& TheSession();

}  // namespace tolvane::posix
