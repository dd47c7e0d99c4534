#include "platform/posix/signals.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tolvane::posix {

namespace {

// Passed on to the child, which ends first; we end with it.
constexpr int kForwarded[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Every other signal whose default action ends the process and that comes from outside (the
// faults of our own code are terminal_mode's): we put the terminal back and end by it.
constexpr int kEnding[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

constexpr int kOther[] = {SIGCHLD, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kIgnored[] = {SIGPIPE};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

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

template <typename Visit>
void ForEachPiped(Visit visit) {
  for (int number : kForwarded) {
    visit(number);
  }
  for (int number : kEnding) {
    visit(number);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int number = SIGRTMIN; number <= SIGRTMAX && number < 256; ++number) {
    visit(number);
  }
#endif
  for (int number : kOther) {
    visit(number);
  }
}

void PipedSet(sigset_t* set) {
  sigemptyset(set);
  ForEachPiped([set](int number) { sigaddset(set, number); });
}

void SetDisposition(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == OnSignal ? SA_RESTART : 0;
  if (number == SIGCHLD && handler == OnSignal) {
    action.sa_flags |= SA_NOCLDSTOP;
  }
  sigaction(number, &action, nullptr);
}

void UnblockOne(int number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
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
  ForEachPiped([](int number) { SetDisposition(number, OnSignal); });
  for (int number : kIgnored) {
    SetDisposition(number, SIG_IGN);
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

bool IsForwardedSignal(int number) {
  for (int forwarded : kForwarded) {
    if (number == forwarded) {
      return true;
    }
  }
  return false;
}

bool IsEndingSignal(int number) {
  for (int ending : kEnding) {
    if (number == ending) {
      return true;
    }
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  if (number >= SIGRTMIN && number <= SIGRTMAX) {
    return true;
  }
#endif
  return false;
}

void EndBySignal(int number) {
  // A core of ours would only show a clean end; the signal's default action is what counts.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  SetDisposition(number, SIG_DFL);
  UnblockOne(number);
  (void)raise(number);
  _exit(128 + number);  // not reached unless the signal did not end us after all
}

void StopBySignal() {
  SetDisposition(SIGTSTP, SIG_DFL);
  UnblockOne(SIGTSTP);
  (void)raise(SIGTSTP);  // stops here; an orphaned process group discards it and goes on at once
  SetDisposition(SIGTSTP, OnSignal);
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
  ForEachPiped([](int number) { SetDisposition(number, SIG_DFL); });
  for (int number : kIgnored) {
    SetDisposition(number, SIG_DFL);
  }
  for (int number : kFatal) {
    SetDisposition(number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace tolvane::posix
