/*
 * Starts a program on a new pseudo-terminal and tells the caller at once whether the exec worked.
 * StartOnPty prepares all that needs memory, opens the pty and a report pipe, then forks; RunChild
 * makes the slave the child's terminal and execs, or writes an ExecReport. The parent blocks on
 * the pipe until one of the two happens, and fills PtyChild only on success. ReapChild and
 * ExitStatusOf serve the end of the child's life.
 */
#include "platform/posix/pty_child.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#if defined(__APPLE__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#endif

#include <cerrno>

#include "platform/posix/program_lookup.h"
#include "platform/posix/signals.h"

namespace tolvane::posix {

namespace {

bool SetCloseOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

// What the child reports through the pipe when it cannot exec.
struct ExecReport {
  int Error;
  int InDirectory;
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int slave, int master, int report, const char* directory,
                           const char* path, char* const* argv) {
  int error = 0;
  int inDirectory = 0;
  // Must come before TIOCSCTTY, since only a session leader can take a controlling terminal.
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0) {
    error = errno;
  }
  if (error == 0 && (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0)) {
    error = errno;
  }
  if (slave > 2) {
    close(slave);
  }
  if (master > 2) {
    close(master);
  }
  if (error == 0 && directory[0] != '\0' && chdir(directory) != 0) {
    error = errno;
    inDirectory = 1;
  }
  if (error == 0) {
    ResetSignalsForChild();
    execvp(path, argv);
    error = errno;
  }
  ExecReport sent{error, inDirectory};
  ssize_t ignored = write(report, &sent, sizeof sent);
  (void)ignored;
  // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
  // and flush a second time.
  _exit(127);
}

}  // namespace

int StartOnPty(const std::vector<std::string>& args, const std::string& directory,
               const struct termios* mode, const struct winsize* size, PtyChild* child,
               bool* inDirectory) {
  *inDirectory = false;
  if (args.empty() || args[0].empty()) {
    return ENOENT;
  }
  // Worked out before the fork, while the current directory is still the caller's and allocating
  // memory is allowed.
  std::string path = ProgramPath(args[0]);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, const_cast<struct termios*>(mode),
              const_cast<struct winsize*>(size)) != 0) {
    return errno;
  }
  int report[2];
  if (pipe(report) != 0) {
    int error = errno;
    close(master);
    close(slave);
    return error;
  }
  SetCloseOnExec(report[0]);
  SetCloseOnExec(report[1]);
  SetCloseOnExec(master);
  SetCloseOnExec(slave);

  BlockPipedSignals();
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    RunChild(slave, master, report[1], directory.c_str(), path.c_str(), argv.data());
  }
  // Saved at once, as the calls below can change errno.
  int forkError = errno;
  UnblockPipedSignals();
  // The parent's own write end has to go, or the read below would never see end of file.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    close(master);
    close(slave);
    return forkError;
  }

  // End of file: the exec succeeded. A report: it failed, and the child has ended.
  ExecReport received{0, 0};
  ssize_t n;
  do {
    n = read(report[0], &received, sizeof received);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof received)) {
    int status = 0;
    // Collects the failed child here so that no zombie is left; its status is dropped because the
    // report says more.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    close(slave);
    *inDirectory = received.InDirectory != 0;
    return received.Error != 0 ? received.Error : ENOEXEC;
  }

  // Reads and writes on the master then return EAGAIN instead of blocking the caller's loop.
  int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  child->Pid = pid;
  child->Master = master;
  child->Slave = slave;
  return 0;
}

// False covers a child still running, no child at all and a failed waitpid alike; waitStatus is
// meaningful only after true.
bool ReapChild(const PtyChild& child, int* waitStatus) {
  if (child.Pid <= 0) {
    return false;
  }
  for (;;) {
    pid_t done = waitpid(child.Pid, waitStatus, WNOHANG);
    if (done == child.Pid) {
      return true;
    }
    if (done < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

// A child killed by SIGTERM (15) gives 128 + 15 = 143; a status that is neither an exit nor a
// death by signal gives 0.
int ExitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return WEXITSTATUS(waitStatus);
  }
  if (WIFSIGNALED(waitStatus)) {
    return 128 + WTERMSIG(waitStatus);
  }
  return 0;
}

}  // namespace tolvane::posix
