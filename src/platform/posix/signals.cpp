#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tolvane::posix {

namespace {

constexpr int kPiped[] = {SIGCHLD, SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kIgnored[] = {SIGPIPE, SIGTSTP};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

int g_pipe[2] = {-1, -1};

void OnSignal(int number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  ssize_t ignored = write(g_pipe[1], &byte, 1);  // a full pipe drops it: one waits already
  (void)ignored;
  errno = saved;
}

bool MakeEndReady(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void PipedSet(sigset_t* set) {
  sigemptyset(set);
  for (int number : kPiped) {
    sigaddset(set, number);
  }
}

}  // namespace

bool InstallSignalPipe() {
  if (g_pipe[0] >= 0) {
    return true;
  }
  int ends[2];
  if (pipe(ends) != 0) {
    return false;
  }
  if (!MakeEndReady(ends[0]) || !MakeEndReady(ends[1])) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  g_pipe[0] = ends[0];
  g_pipe[1] = ends[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kPiped) {
    struct sigaction chosen = action;
    if (number == SIGCHLD) {
      chosen.sa_flags |= SA_NOCLDSTOP;
    }
    sigaction(number, &chosen, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : kIgnored) {
    sigaction(number, &ignore, nullptr);
  }
  return true;
}

int SignalPipeFd() { return g_pipe[0]; }

int TakeSignal() {
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = read(g_pipe[0], &byte, 1);
    if (n == 1) {
      return byte;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return 0;
  }
}

void BlockPipedSignals() {
  sigset_t set;
  PipedSet(&set);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void UnblockPipedSignals() {
  sigset_t set;
  PipedSet(&set);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void ResetSignalsForChild() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number : kPiped) {
    sigaction(number, &standard, nullptr);
  }
  for (int number : kIgnored) {
    sigaction(number, &standard, nullptr);
  }
  for (int number : kFatal) {
    sigaction(number, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace tolvane::posix
