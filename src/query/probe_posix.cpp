// The child of -probe on POSIX: on a pseudo-terminal of its own, its output fed to the screen
// model; nothing reaches the real terminal, and the child gets no keys.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/command_split.h"
#include "platform/posix/program_lookup.h"
#include "query/probe_platform.h"
#include "query/probe_screen.h"

namespace tolvane::query {

namespace {

// childPid is above 0 only while there is a child left to wait for, and master is -1 while no
// pseudo-terminal is open; the functions below test these before they signal, wait or close.
pid_t childPid = -1;
int master = -1;
bool ended = false;
int screenRows = 0;

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int slave, const char* directory, const char* path, char* const* argv) {
  // A new session has no controlling terminal, which TIOCSCTTY needs before it can make the slave
  // that terminal.
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 ||
      dup2(slave, 2) < 0) {
    _exit(127);
  }
  // A slave numbered 0 to 2 is itself one of the standard streams and has to stay open.
  if (slave > 2) {
    close(slave);
  }
  // An empty directory stands for the current one; chdir would fail on it.
  if (directory[0] != '\0' && chdir(directory) != 0) {
    _exit(127);
  }
  // An ignored signal stays ignored across exec, so the default is put back for the child's
  // program.
  static_cast<void>(signal(SIGPIPE, SIG_DFL));  // nothing to do in the child when it fails
  execvp(path, argv);
  _exit(127);
}

// Collects the child without waiting. Clearing childPid keeps a number that the system may give to
// another process from being signalled later; ended keeps the answer for later calls.
bool Reap() {
  int status = 0;
  if (childPid > 0 && waitpid(childPid, &status, WNOHANG) == childPid) {
    childPid = -1;
    ended = true;
  }
  return ended;
}

// Waits up to timeoutMs for the first output, then reads until nothing is left. This needs the
// master to be non-blocking, or the last read would hang.
void Drain(int timeoutMs) {
  pollfd watched{master, POLLIN, 0};
  if (poll(&watched, 1, timeoutMs) <= 0) {
    return;
  }
  char chunk[8192];
  for (;;) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n > 0) {
      FeedProbeScreen(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      Reap();  // the pty is closed on the child's side
    }
    return;
  }
}

}  // namespace

ProbeStart StartProbeChild(const char* commandLine, const char* appDir, int rows, int columns,
                           std::string* why) {
  std::vector<std::string> args = posix::SplitCommandLine(commandLine);
  std::string directory = appDir == nullptr ? std::string() : appDir;
  std::string path = args.empty() ? std::string() : posix::ProgramPath(args[0]);
  // The pointers lead into args, which must stay unchanged until the fork. All of this is built
  // before it because the child may not allocate memory there.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) {
    argv.push_back(&arg[0]);
  }
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    *why = "no pseudo-terminal to be had";
    return ProbeStart::kUnavailable;
  }
  // Neither descriptor is to reach the child's program; the copies that dup2 makes on 0 to 2 do
  // not carry the flag and stay open.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  OpenProbeScreen(rows, columns);
  screenRows = rows;
  ended = false;
  childPid = fork();
  if (childPid == 0) {
    RunChild(slave, directory.c_str(), path.c_str(), argv.data());
  }
  // While the parent held the slave open, the master would never report that the child's side is
  // closed.
  close(slave);
  if (childPid < 0) {
    *why = "cannot start a process";
    close(master);
    master = -1;
    return ProbeStart::kFailed;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return ProbeStart::kStarted;
}

bool RunProbeChild(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Reap()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    Drain(static_cast<int>(left));
  }
  // Takes in what the child wrote just before it ended or the time ran out, so that the next
  // sample shows it.
  Drain(0);
  return !ended;
}

void ReadProbeScreen(ScreenText* screen) {
  screen->Rows.clear();
  for (int row = 0; row < screenRows; ++row) {
    screen->Rows.push_back(ProbeScreenRow(row));
  }
}

void EndProbeChild() {
  if (childPid > 0) {
    kill(childPid, SIGHUP);
    // Gives the child at most about a second, 50 rounds of up to 20 ms, to end on SIGHUP. Draining
    // meanwhile keeps it from blocking on a full terminal buffer.
    for (int i = 0; i < 50 && !Reap(); ++i) {
      Drain(20);
    }
    if (childPid > 0) {
      kill(childPid, SIGKILL);
      int status = 0;
      // SIGKILL cannot be caught, so this waits without a limit and leaves no zombie.
      waitpid(childPid, &status, 0);
      childPid = -1;
    }
  }
  if (master >= 0) {
    close(master);
    master = -1;
  }
  CloseProbeScreen();
}

}  // namespace tolvane::query
