#include "platform/posix/relay_loop.h"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/posix/passthrough.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_mode.h"

namespace tolvane::posix {

namespace {

constexpr size_t kChunk = 65536;
constexpr size_t kKeyQueueLimit = 65536;  // stdin is not read while this much waits
constexpr int64_t kDrainQuiet = 100;      // ms without output that end the drain at the exit
constexpr int64_t kDrainLimit = 2000;     // ms the drain takes at most

void CloseFd(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

enum class ReadResult { kData, kEmpty, kClosed };

// One read from the master, relayed.
ReadResult ReadChildOutput(Session* s) {
  static char buffer[kChunk];
  ssize_t n = read(s->Child.Master, buffer, sizeof buffer);
  if (n > 0) {
    passthrough::OnChildOutput(s, buffer, static_cast<size_t>(n));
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
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    s->StdinOpen = false;
  }
}

void WriteKeys(Session* s) {
  while (!s->KeyQueue.empty()) {
    ssize_t n = write(s->Child.Master, s->KeyQueue.data(), s->KeyQueue.size());
    if (n > 0) {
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

void HandleSignals(Session* s) {
  for (int number = TakeSignal(); number != 0; number = TakeSignal()) {
    switch (number) {
      case SIGCHLD:
        if (!s->Reaped && ReapChild(s->Child, &s->WaitStatus)) {
          s->Reaped = true;
        }
        break;
      case SIGWINCH:
        ApplyWindowSize(s);
        break;
      case SIGTERM:
      case SIGHUP:
      case SIGINT:
      case SIGQUIT:
        if (!s->Reaped) {
          kill(s->Child.Pid, number);
          kill(s->Child.Pid, SIGCONT);  // a stopped child would not see it otherwise
        }
        break;
      default:
        break;
    }
  }
}

// The child has ended: relay what it left in the pty, then put the terminal back.
void FinishSession(Session* s) {
  while (s->MasterOpen && ReadChildOutput(s) == ReadResult::kData) {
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
    ReadChildOutput(s);
  }
  CloseFd(&s->Child.Master);
  s->MasterOpen = false;
  RestoreTerminal();
  s->Ended = true;
}

}  // namespace

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ApplyWindowSize(Session* s) {
  winsize size{};
  if (s->SizeFd < 0 || ioctl(s->SizeFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    return;
  }
  passthrough::Resize(s, size.ws_row, size.ws_col);
  if (s->Child.Master >= 0) {
    ioctl(s->Child.Master, TIOCSWINSZ, &size);  // the kernel tells the child's foreground group
  }
}

uint32_t RunTimedWait(Session* s, uint32_t milliseconds) {
  if (s->Ended) {
    return 0;
  }
  if (!s->Started) {
    return kWaitFailed;
  }
  int64_t now = MonotonicMilliseconds();
  passthrough::BeginWait(s, now, milliseconds);

  for (;;) {
    now = MonotonicMilliseconds();
    if (s->Drawing && s->Schedule.TryNow(now)) {
      passthrough::Refresh(s, now);
    }
    if (s->Reaped) {
      FinishSession(s);
      return 0;
    }
    if (s->Schedule.WaitOver(now)) {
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
    // With the model's ring full the child is not read until there is room (keys go on).
    bool room = s->Feed.HasRoom(kChunk);
    if (s->MasterOpen && room) {
      watch(s->Child.Master, &readable);
    }
    if (s->MasterOpen && !s->KeyQueue.empty()) {
      watch(s->Child.Master, &writable);
    }
    if (s->StdinOpen && s->KeyQueue.size() < kKeyQueueLimit) {
      watch(STDIN_FILENO, &readable);
    }
    int64_t wait = s->Schedule.Timeout(now);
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
      HandleSignals(s);
    }
    if (s->MasterOpen && room && FD_ISSET(s->Child.Master, &readable)) {
      ReadChildOutput(s);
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
