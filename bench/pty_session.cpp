/*
 * Runs a program on a new pseudo-terminal and measures it from outside. StartOnPty fills the
 * session; its master goes to DrainOnce, call after call until -1, and its pid to ProcessCpuNs
 * while the process still exists. After a successful start, closing the master and waiting for the
 * child are left to the caller.
 */
#include "pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tolvane::bench {

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool StartOnPty(char* const* argv, int rows, int cols, PtySession* session) {
  session->master = -1;
  session->pid = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    return false;
  }
  // Keeps the master out of the executed program, which would otherwise hold its own terminal open
  // from both ends.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  pid_t pid = fork();
  if (pid < 0) {
    close(master);
    close(slave);
    return false;
  }
  if (pid == 0) {
    // Must come before TIOCSCTTY: only a session leader without a terminal can take one as its
    // controlling terminal.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) {
      close(slave);
    }
    char stamp[32];
    (void)std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(NowNs()));
    // Stamped last, so the setup above is not counted; the parent can subtract it from its own
    // NowNs, as both use one clock.
    setenv("BENCH_EXEC_NS", stamp, 1);
    execvp(argv[0], argv);
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held this copy, the master would never report the end of the child's output.
  close(slave);
  session->master = master;
  session->pid = pid;
  return true;
}

ssize_t DrainOnce(int master, int timeoutMs, const char** data) {
  // Shared by all calls: the next read overwrites the bytes *data points to.
  static char buffer[65536];
  if (data != nullptr) {
    *data = buffer;
  }
  pollfd ready{master, POLLIN, 0};
  int n = poll(&ready, 1, timeoutMs);
  if (n < 0) {
    return errno == EINTR ? 0 : -1;
  }
  if (n == 0) {
    return 0;
  }
  ssize_t got = read(master, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
    return 0;
  }
  return got <= 0 ? -1 : got;  // EIO: every slave is closed
}

int64_t ProcessCpuNs(pid_t pid) {
  // /proc/PID/schedstat counts the main thread alone: the sum over /proc/PID/task/*/schedstat.
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  DIR* tasks = opendir(path);
  if (tasks == nullptr) {
    return -1;
  }
  long long total = 0;
  bool any = false;
  for (dirent* task = readdir(tasks); task != nullptr; task = readdir(tasks)) {
    if (task->d_name[0] == '.') {
      continue;
    }
    char file[128];
    (void)std::snprintf(file, sizeof file, "%s/%.32s/schedstat", path, task->d_name);
    FILE* stat = std::fopen(file, "r");
    if (stat == nullptr) {
      continue;  // the thread has just ended
    }
    long long ns = 0;
    if (std::fscanf(stat, "%lld", &ns) == 1) {
      total += ns;
      any = true;
    }
    (void)std::fclose(stat);
  }
  closedir(tasks);
  // Tells a measured zero from no readable thread at all.
  return any ? total : -1;
}

}  // namespace tolvane::bench
