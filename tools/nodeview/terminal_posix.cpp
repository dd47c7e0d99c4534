// The POSIX terminal: raw keys through termios, drawing with ANSI sequences, one select() wait over
// standard input and a self-pipe that the signal handlers write to.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "terminal.h"

namespace nodeview {
namespace {

// The signals that end the program (after the terminal is given back) and the one that resizes.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Everything the backend holds while the terminal is ours.
struct TerminalState {
  bool Open = false;
  bool RawKeys = false;          // savedModes must be put back
  bool AlternateScreen = false;  // ?1049 was set
  bool InputOpen = true;         // standard input has not ended
  struct termios SavedModes {};  // standard input's modes as found
  int SignalPipe[2] = {-1, -1};  // written by the handlers, read by WaitForEvent
  std::string Output;            // what FlushScreen writes
  std::string PendingKeys;       // read but not yet reported
  ScreenSize Size{80, 25};       // as of the last TerminalSize
};

TerminalState state;

void OnSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a wake-up, so a byte that does not fit is not missed.
  const ssize_t written = write(state.SignalPipe[1], &number, 1);
  static_cast<void>(written);
  errno = savedErrno;
}

void WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(STDOUT_FILENO, &writable);
      select(STDOUT_FILENO + 1, nullptr, &writable, nullptr, nullptr);
    } else {
      return;  // the terminal is gone: nothing more can be shown
    }
  }
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) {
    sigaction(signal, &action, nullptr);
  }
  sigaction(SIGWINCH, &action, nullptr);
}

void OpenSignalPipe() {
  if (pipe(state.SignalPipe) != 0) {
    state.SignalPipe[0] = state.SignalPipe[1] = -1;
    return;
  }
  for (const int fd : state.SignalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  SetHandlers(OnSignal);
}

// Keys one by one and unechoed; Ctrl+C and the other signal keys still work.
void TakeKeyboard() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &state.SavedModes) != 0) {
    return;
  }
  struct termios raw = state.SavedModes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    state.RawKeys = true;
  }
}

const char* LookSequence(Look look) {
  switch (look) {
    case Look::kBar:
      return "\x1b[0;97;44m";
    case Look::kValue:
      return "\x1b[0;1m";
    case Look::kNormal:
      break;
  }
  return "\x1b[0m";
}

void AppendCursorMove(int row, int col) {
  state.Output += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

void OpenTerminal(bool alternateScreen, const std::string& title) {
  if (state.Open) {
    return;
  }
  state.Open = true;
  OpenSignalPipe();
  TakeKeyboard();
  state.AlternateScreen = alternateScreen;
  if (alternateScreen) {
    state.Output += "\x1b[?1049h";
  }
  state.Output += "\x1b[?25l";
  // Keep the terminal's title to give back (where the terminal keeps a stack), then set ours.
  state.Output += "\x1b[22;0t\x1b]2;" + title + "\x07";
  TerminalSize();
  ClearScreen();
  WriteAll(state.Output);
  state.Output.clear();
}

void CloseTerminal() {
  if (!state.Open) {
    return;
  }
  state.Open = false;
  state.Output.clear();
  state.Output += "\x1b[0m";
  state.Output += state.AlternateScreen ? "\x1b[?1049l" : "\x1b[H\x1b[2J";
  state.Output += "\x1b[?25h\x1b[23;0t";
  WriteAll(state.Output);
  state.Output.clear();
  if (state.RawKeys) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.SavedModes);
  }
  state.RawKeys = false;
  SetHandlers(SIG_DFL);
}

ScreenSize TerminalSize() {
  struct winsize size {};
  if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ||
       ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
      size.ws_col > 0 && size.ws_row > 0) {
    state.Size = ScreenSize{size.ws_col, size.ws_row};
  } else {
    state.Size = ScreenSize{80, 25};
  }
  return state.Size;
}

void ClearScreen() { state.Output += "\x1b[0m\x1b[H\x1b[2J"; }

void PutText(int row, int col, const std::string& text, Look look) {
  const ScreenSize size = state.Size;
  if (row < 0 || row >= size.Rows || col >= size.Cols) {
    return;
  }
  int first = 0;  // the first character of text that lands on the screen
  if (col < 0) {
    first = -col;
    col = 0;
  }
  if (first >= static_cast<int>(text.size())) {
    return;
  }
  int room = size.Cols - col;
  if (row == size.Rows - 1) {
    --room;  // never the last cell of the screen
  }
  const int count = std::min(room, static_cast<int>(text.size()) - first);
  if (count <= 0) {
    return;
  }
  AppendCursorMove(row, col);
  state.Output += LookSequence(look);
  state.Output.append(text, static_cast<size_t>(first), static_cast<size_t>(count));
  state.Output += "\x1b[0m";
}

void FlushScreen() {
  // The cursor never stays in the last column, where the next output would wrap.
  AppendCursorMove(state.Size.Rows - 1, 0);
  WriteAll(state.Output);
  state.Output.clear();
}

Event WaitForEvent(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (!state.PendingKeys.empty()) {
      const char key = state.PendingKeys[0];
      state.PendingKeys.erase(0, 1);
      return Event{EventKind::kKey, key, 0};
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return Event{EventKind::kTimeout, 0, 0};
    }
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    if (state.InputOpen) {
      FD_SET(STDIN_FILENO, &readable);
      highest = STDIN_FILENO;
    }
    if (state.SignalPipe[0] >= 0) {
      FD_SET(state.SignalPipe[0], &readable);
      highest = std::max(highest, state.SignalPipe[0]);
    }
    struct timeval timeout {};
    timeout.tv_sec = static_cast<time_t>(left / 1000000);
    timeout.tv_usec = static_cast<suseconds_t>(left % 1000000);
    const int ready = select(highest + 1, &readable, nullptr, nullptr, &timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Event{EventKind::kTimeout, 0, 0};
    }
    if (state.SignalPipe[0] >= 0 && FD_ISSET(state.SignalPipe[0], &readable)) {
      unsigned char numbers[16];
      const ssize_t n = read(state.SignalPipe[0], numbers, sizeof numbers);
      bool resized = false;
      for (ssize_t i = 0; i < n; ++i) {
        if (numbers[i] != SIGWINCH) {
          return Event{EventKind::kSignal, 0, numbers[i]};
        }
        resized = true;
      }
      if (resized) {
        return Event{EventKind::kResize, 0, 0};
      }
    }
    if (state.InputOpen && FD_ISSET(STDIN_FILENO, &readable)) {
      char bytes[64];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) {
        state.PendingKeys.append(bytes, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        state.InputOpen = false;  // no keyboard any more: wait on the clock alone
      }
    }
  }
}

void EndBySignal(int signal) {
  CloseTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  static_cast<void>(raise(signal));
  std::_Exit(128 + signal);  // only when the signal did not end us
}

}  // namespace nodeview
