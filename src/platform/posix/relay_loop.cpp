#include "platform/posix/relay_loop.h"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "platform/posix/signals.h"
#include "platform/posix/terminal/title.h"
#include "platform/posix/terminal_mode.h"

namespace tolvane::posix {

namespace {

constexpr size_t kChunk = 65536;
constexpr size_t kKeyQueueLimit = 65536;  // stdin is not read while this much waits
constexpr int64_t kDrainQuiet = 100;      // ms without output that end the drain at the exit
constexpr int64_t kDrainLimit = 2000;     // ms the drain takes at most
constexpr int64_t kLeaveLimit = 2000;     // ms the output queued at a stop or a signal's end takes
constexpr int64_t kLeaveLast = 1000;      // ms at least for the bytes that put the terminal back
constexpr int64_t kHangupWait = 2000;     // ms the child is given to end once its terminal is gone
constexpr int kReadsOn = 8;               // reads of the child's pty at most between two selects
constexpr int64_t kReadsOnFor = 2;        // ms after which no more of them are made

void CloseFd(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

enum class ReadResult { kData, kEmpty, kClosed };

// One read from the master, relayed.
ReadResult ReadChildOutput(Session* s, Passthrough* p) {
  static char buffer[kChunk];
  ssize_t n = read(s->Child.Master, buffer, sizeof buffer);
  if (n > 0) {
    passthrough::OnChildOutput(p, buffer, static_cast<size_t>(n));
    return ReadResult::kData;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return ReadResult::kEmpty;
  }
  s->MasterOpen = false;  // EIO (Linux) or end of file (BSD, macOS): every slave is closed
  return ReadResult::kClosed;
}

void ReadKeys(Session* s) {
  char buffer[4096];
  size_t room = kKeyQueueLimit - s->KeyQueue.size();
  ssize_t n = read(STDIN_FILENO, buffer, room < sizeof buffer ? room : sizeof buffer);
  if (n > 0) {
    s->KeyQueue.append(buffer, static_cast<size_t>(n));
  } else if (n == 0) {
    s->StdinOpen = false;
    s->InputEnded = true;
  } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
    s->StdinOpen = false;
  }
}

// The end of standard input, as a terminal sends it: the end-of-file character. In canonical mode
// it ends a read at once, so a line left without its end is passed first by one more.
void SendEndOfInput(Session* s) {
  s->InputEnded = false;
  termios mode{};
  char eof = '\x04';
  int count = 1;
  if (s->Child.Slave >= 0 && tcgetattr(s->Child.Slave, &mode) == 0 &&
      (mode.c_lflag & ICANON) != 0) {
    if (mode.c_cc[VEOF] != _POSIX_VDISABLE) {
      eof = static_cast<char>(mode.c_cc[VEOF]);
    }
    char last = s->LastKey;
    bool lineEnded =
        last == '\n' || last == eof ||
        (mode.c_cc[VEOL] != _POSIX_VDISABLE && last == static_cast<char>(mode.c_cc[VEOL]));
    count = lineEnded ? 1 : 2;
  }
  s->KeyQueue.append(static_cast<size_t>(count), eof);
}

void WriteKeys(Session* s) {
  while (!s->KeyQueue.empty()) {
    ssize_t n = write(s->Child.Master, s->KeyQueue.data(), s->KeyQueue.size());
    if (n > 0) {
      s->LastKey = s->KeyQueue[static_cast<size_t>(n) - 1];
      s->KeyQueue.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the child reads slowly: the rest waits in the queue
    }
    s->KeyQueue.clear();  // the pty is gone
    return;
  }
}

// Back from a stop: our mode, the size, the title, and the child's whole screen painted again,
// since the shell wrote on the terminal meanwhile. Our cells come back at the next tick.
// False when we are not in the terminal's foreground (continued in the background).
bool TakeTerminalBack(Session* s, Passthrough* p) {
  int terminal = s->SizeFd >= 0 ? s->SizeFd : STDIN_FILENO;
  pid_t foreground = tcgetpgrp(terminal);
  if (foreground >= 0 && foreground != getpgrp()) {
    return false;
  }
  ResumeRawMode();
  if (!p->Drawing) {
    return true;
  }
  if (!s->TitlePushed) {  // after SIGSTOP the title saved at the start is still saved
    WriteOutput(&s->Output, kTitlePush, sizeof kTitlePush - 1);
    SetRestoreBytes(kTitlePop);
    s->TitlePushed = true;
  }
  ApplyWindowSize(s, p);
  passthrough::Repaint(p);
  return true;
}

// The terminal as we found it, from the relay loop (not a handler), so through the queue: the
// child's bytes still queued go first for a while, a sequence that they leave open (or that the
// cut of the queue opens) is closed by CAN, then the child's modes are turned off, the cursor is
// shown and the title popped; the terminal's mode last.
void LeaveTerminal(Session* s, Passthrough* p) {
  if (!p->Drawing) {
    FlushOutputFor(&s->Output, kLeaveLimit);
    RestoreTerminalShowingCursor();
    return;
  }
  int64_t start = MonotonicMilliseconds();
  bool cut = !FlushOutputFor(&s->Output, kLeaveLimit);
  std::string leave;
  if (cut) {
    s->Output.Queue.clear();
  }
  passthrough::AppendLeaveBytes(p, cut, &leave);
  const char* restore = TakeRestoreBytes();
  if (restore != nullptr) {
    leave.append(restore);
    s->TitlePushed = false;
  }
  SetLeaveBytes(nullptr);
  WriteOutput(&s->Output, leave.data(), leave.size());
  int64_t left = kLeaveLimit - (MonotonicMilliseconds() - start);
  FlushOutputFor(&s->Output, left > kLeaveLast ? left : kLeaveLast);
  RestoreTerminal();  // the mode; its bytes went above
}

// SIGTSTP: the terminal as we found it (the main screen, the modes, the cursor, the title), then
// the stop; the child goes on until its terminal is full.
void StopSession(Session* s, Passthrough* p) {
  LeaveTerminal(s, p);
  StopBySignal();
  s->Resumed = TakeTerminalBack(s, p);
}

// A signal that is not passed on ends us at once, the terminal put back first.
[[noreturn]] void EndNow(Session* s, Passthrough* p, int number) {
  LeaveTerminal(s, p);
  EndBySignal(number);
}

void HandleSignals(Session* s, Passthrough* p) {
  for (int number = TakeSignal(); number != 0; number = TakeSignal()) {
    switch (number) {
      case SIGCHLD:
        if (!s->Reaped && ReapChild(s->Child, &s->WaitStatus)) {
          s->Reaped = true;
        }
        break;
      case SIGWINCH:
        ApplyWindowSize(s, p);
        break;
      case SIGTSTP:
        StopSession(s, p);
        break;
      case SIGCONT:
        // After our own stop it is taken back already; after SIGSTOP it is taken back now.
        if (s->Resumed) {
          s->Resumed = false;
        } else {
          TakeTerminalBack(s, p);
        }
        break;
      default:
        if (IsForwardedSignal(number)) {
          if (!s->Reaped) {
            kill(s->Child.Pid, number);
            kill(s->Child.Pid, SIGCONT);  // a stopped child would not see it otherwise
          }
          s->EndSignal = number;
        } else if (IsEndingSignal(number)) {
          EndNow(s, p, number);
        }
        break;
    }
  }
}

// The status of an end because the terminal is gone: the signal that the failed write would
// have brought a program that writes to the terminal itself.
int BrokenOutputStatus(int error) {
  switch (error) {
    case EPIPE:
      return 128 + SIGPIPE;
    case EFBIG:
      return 128 + SIGXFSZ;
    default:
      return 128 + SIGHUP;
  }
}

// Standard output is gone: the child's terminal hangs up as a real one does when it closes, and
// the child is given a while to end.
void EndOnBrokenOutput(Session* s) {
  CloseFd(&s->Child.Master);
  CloseFd(&s->Child.Slave);
  s->MasterOpen = false;
  s->KeyQueue.clear();
  if (!s->Reaped) {
    kill(s->Child.Pid, SIGHUP);
    kill(s->Child.Pid, SIGCONT);
  }
  int64_t start = MonotonicMilliseconds();
  while (!s->Reaped && MonotonicMilliseconds() - start < kHangupWait) {
    if (ReapChild(s->Child, &s->WaitStatus)) {
      s->Reaped = true;
      break;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(SignalPipeFd(), &readable);
    timeval tick{0, 20000};
    select(SignalPipeFd() + 1, &readable, nullptr, nullptr, &tick);
    while (TakeSignal() != 0) {
    }
  }
  s->WaitStatus = (BrokenOutputStatus(s->Output.Error) & 0xff) << 8;  // as an exit status
  RestoreTerminal();
  s->Ended = true;
}

// The child has ended: relay what it left in the pty, then put the terminal back.
void FinishSession(Session* s, Passthrough* p) {
  FlushOutput(&s->Output);
  while (s->MasterOpen && ReadChildOutput(s, p) == ReadResult::kData) {
    FlushOutput(&s->Output);
  }
  CloseFd(&s->Child.Slave);
  // With the last slave closed the master ends with EIO or end of file after the data; a
  // grandchild that still holds the slave ends the drain after a quiet spell instead.
  int64_t start = MonotonicMilliseconds();
  while (s->MasterOpen && MonotonicMilliseconds() - start < kDrainLimit) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s->Child.Master, &readable);
    timeval quiet{0, static_cast<suseconds_t>(kDrainQuiet * 1000)};
    int n = select(s->Child.Master + 1, &readable, nullptr, nullptr, &quiet);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    ReadChildOutput(s, p);
    FlushOutput(&s->Output);
  }
  CloseFd(&s->Child.Master);
  s->MasterOpen = false;
  if (s->Output.Broken) {
    s->WaitStatus = (BrokenOutputStatus(s->Output.Error) & 0xff) << 8;
  }
  if (s->EndSignal != 0 && !WIFSIGNALED(s->WaitStatus)) {
    s->EndSignal = 0;  // the child ignored or handled the signal and ended by itself
  }
  if (s->EndSignal != 0 && !s->Output.Broken) {
    // Ended by a signal that the child was given and died of: no farewell, the signal's status.
    LeaveTerminal(s, p);
    EndBySignal(s->EndSignal);
  }
  RestoreTerminal();
  s->Ended = true;
}

}  // namespace

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ApplyWindowSize(Session* s, Passthrough* p) {
  winsize size{};
  if (s->SizeFd < 0 || ioctl(s->SizeFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    return;
  }
  passthrough::Resize(p, size.ws_row, size.ws_col);
  if (s->Child.Master >= 0) {
    ioctl(s->Child.Master, TIOCSWINSZ, &size);  // the kernel tells the child's foreground group
  }
}

uint32_t RunTimedWait(Session* s, Passthrough* p, uint32_t milliseconds) {
  if (s->Ended) {
    return 0;
  }
  if (!s->Started) {
    return kWaitFailed;
  }
  int64_t now = MonotonicMilliseconds();
  passthrough::BeginWait(p, now, milliseconds);

  for (;;) {
    now = MonotonicMilliseconds();
    if (p->Drawing) {
      passthrough::SendTitle(p);
    }
    if (passthrough::RefreshDue(*p, now)) {
      passthrough::Refresh(p, now);
    }
    if (s->Reaped) {
      FinishSession(s, p);
      return 0;
    }
    if (s->Output.Broken) {
      EndOnBrokenOutput(s);
      return 0;
    }
    if (s->InputEnded && s->KeyQueue.empty() && s->MasterOpen) {
      SendEndOfInput(s);
      WriteKeys(s);
    }
    if (passthrough::WaitOver(*p, now)) {
      return 258;
    }

    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    int top = SignalPipeFd();
    FD_SET(SignalPipeFd(), &readable);
    auto watch = [&top](int fd, fd_set* set) {
      FD_SET(fd, set);
      top = fd > top ? fd : top;
    };
    // The child is not read while the terminal takes no more, nor while the model's ring is
    // full (keys go on).
    bool blocked = !s->Output.Queue.empty();
    bool room = passthrough::TakesChunk(*p, kChunk);
    if (blocked) {
      watch(STDOUT_FILENO, &writable);
    }
    if (s->MasterOpen) {
      if (!blocked && room) {
        watch(s->Child.Master, &readable);
      }
      if (!s->KeyQueue.empty()) {
        watch(s->Child.Master, &writable);
      }
    }
    if (s->StdinOpen && s->KeyQueue.size() < kKeyQueueLimit) {
      watch(STDIN_FILENO, &readable);
    }
    int64_t wait = passthrough::Timeout(*p, now);
    wait = room || wait < 1 ? wait : 1;
    timeval timeout{static_cast<time_t>(wait / 1000), static_cast<suseconds_t>(wait % 1000 * 1000)};
    int ready = select(top + 1, &readable, &writable, nullptr, &timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return kWaitFailed;
    }
    if (FD_ISSET(SignalPipeFd(), &readable)) {
      HandleSignals(s, p);
    }
    if (blocked && FD_ISSET(STDOUT_FILENO, &writable)) {
      SendQueuedOutput(&s->Output);
    }
    if (!blocked && room && s->MasterOpen && FD_ISSET(s->Child.Master, &readable)) {
      // During a flood the master holds more at once: read on a few times (a read that finds
      // it empty costs what a select does), each read relayed as it came, as long as the
      // terminal takes them at once (on a slow one the keys and signals go first).
      int64_t start = MonotonicMilliseconds();
      for (int reads = 0; reads < kReadsOn && ReadChildOutput(s, p) == ReadResult::kData; ++reads) {
        if (!s->Output.Queue.empty() || !passthrough::TakesChunk(*p, kChunk) ||
            MonotonicMilliseconds() - start >= kReadsOnFor) {
          break;
        }
      }
    }
    if (s->StdinOpen && FD_ISSET(STDIN_FILENO, &readable)) {
      ReadKeys(s);
      if (s->MasterOpen) {
        WriteKeys(s);
      }
    }
    if (s->MasterOpen && !s->KeyQueue.empty() && FD_ISSET(s->Child.Master, &writable)) {
      WriteKeys(s);
    }
  }
}

}  // namespace tolvane::posix
