/*
 * Makes a terminal raw and undoes it from a direct call, from exit() or from a fatal signal. The
 * state sits in globals because the exit function and the signal handler are given no object to
 * work on. EnterRawMode fills the saved mode and the descriptor that the restore and ResumeRawMode
 * use later. The restore clears the raw flag and the restore bytes as it uses them, so several
 * ways out can run it one after another.
 */
#include "platform/posix/terminal_mode.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tolvane::posix {

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr int kFullTerminalWait = 1000;  // ms a full non-blocking terminal is waited for

struct termios g_saved;
int g_fd = -1;
volatile sig_atomic_t g_rawActive = 0;
const char* volatile g_restoreBytes = nullptr;
// Set by the model's thread and read in a signal handler: a lock-free atomic pointer.
std::atomic<const char*> g_leaveBytes{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads it");
bool g_registered = false;

// Writes bytes whole to standard output; a non-blocking terminal that is full is waited for a
// while. Async-signal-safe.
void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      // The wait starts anew after each partial write; a terminal that takes nothing for 1000 ms
      // loses the rest, so the handler does not hang.
      if (poll(&out, 1, kFullTerminalWait) > 0) {
        continue;
      }
      break;
    }
    if (n <= 0) {
      break;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Raises the same signal again under its default action, so the parent still sees the program die
// from it.
void OnFatalSignal(int number) {
  const char* leave = g_leaveBytes.load(std::memory_order_acquire);
  if (leave != nullptr) {
    WriteAll(leave, std::strlen(leave));
  }
  RestoreTerminalShowingCursor();
  (void)signal(number, SIG_DFL);
  (void)raise(number);
}

void RestoreAtExit() { RestoreTerminal(); }

void RegisterRestore() {
  if (g_registered) {
    return;
  }
  g_registered = true;
  (void)std::atexit(RestoreAtExit);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // The default action is back as soon as the handler is entered, so a second fault of the same
  // kind ends the program instead of looping.
  action.sa_flags = SA_RESETHAND;
  for (int number : kFatal) {
    sigaction(number, &action, nullptr);
  }
}

}  // namespace

bool EnterRawMode(int fd) {
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    return false;
  }
  g_saved = mode;
  g_fd = fd;
  RegisterRestore();
  cfmakeraw(&mode);
  // Set before the mode changes, with g_saved and g_fd already filled, so a fatal signal during
  // tcsetattr still puts the mode back.
  g_rawActive = 1;
  if (tcsetattr(fd, TCSADRAIN, &mode) != 0) {
    g_rawActive = 0;
    return false;
  }
  return true;
}

void SetRestoreBytes(const char* bytes) {
  RegisterRestore();
  g_restoreBytes = bytes;
}

void SetLeaveBytes(const char* bytes) { g_leaveBytes.store(bytes, std::memory_order_release); }

const char* TakeRestoreBytes() {
  const char* bytes = g_restoreBytes;
  g_restoreBytes = nullptr;
  return bytes;
}

bool ResumeRawMode() {
  if (g_fd < 0) {
    return false;
  }
  struct termios mode = g_saved;
  cfmakeraw(&mode);
  g_rawActive = 1;
  if (tcsetattr(g_fd, TCSADRAIN, &mode) != 0) {
    g_rawActive = 0;
    return false;
  }
  return true;
}

void RestoreTerminal() {
  if (g_rawActive != 0) {
    g_rawActive = 0;
    tcsetattr(g_fd, TCSADRAIN, &g_saved);
  }
  const char* bytes = g_restoreBytes;
  if (bytes != nullptr) {
    g_restoreBytes = nullptr;
    WriteAll(bytes, std::strlen(bytes));
  }
}

void RestoreTerminalShowingCursor() {
  // Tested before RestoreTerminal, which clears both; with nothing left to restore, no cursor
  // bytes go out.
  if (g_restoreBytes != nullptr || g_rawActive != 0) {
    WriteAll(kShowCursor, sizeof kShowCursor - 1);
  }
  RestoreTerminal();
}

}  // namespace tolvane::posix
