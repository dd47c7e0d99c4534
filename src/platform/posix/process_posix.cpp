// The child and standard output (platform/process.h) on POSIX.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/portable/codepage.h"
#include "platform/posix/command_split.h"
#include "platform/posix/passthrough.h"
#include "platform/posix/program_lookup.h"
#include "platform/posix/relay_loop.h"
#include "platform/posix/session.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_state.h"
#include "platform/posix/terminal_mode.h"
#include "platform/process.h"

namespace tolvane::platform {

namespace {

using posix::Passthrough;
using posix::Session;
using posix::ThePassthrough;
using posix::TheSession;

constexpr unsigned short kFallbackRows = 25;
constexpr unsigned short kFallbackCols = 80;

// The terminal to take the window size from: standard input, else standard output, else the
// controlling terminal; -1 when there is none.
int SizeTerminal() {
  winsize size{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) {
    return STDIN_FILENO;
  }
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    return STDOUT_FILENO;
  }
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0 && ioctl(tty, TIOCGWINSZ, &size) == 0) {
    return tty;
  }
  if (tty >= 0) {
    close(tty);
  }
  return -1;
}

}  // namespace

ScreenHandle GetStandardOutput() { return &ThePassthrough(); }

bool StartChild(char* commandLine, const char* appDir, ChildProcess* child, StartFailure* failure) {
  Session& s = TheSession();
  std::vector<std::string> args = posix::SplitCommandLine(commandLine);
  std::string program = args.empty() ? std::string() : posix::ProgramPath(args[0]);
  if (s.Started) {
    posix::ExplainStartError(EBUSY, false, program, failure);
    return false;
  }
  std::string directory = appDir != nullptr ? appDir : "";

  bool stdinTty = isatty(STDIN_FILENO) != 0;
  bool stdoutTty = isatty(STDOUT_FILENO) != 0;
  termios mode{};
  bool haveMode = (stdinTty && tcgetattr(STDIN_FILENO, &mode) == 0) ||
                  (stdoutTty && tcgetattr(STDOUT_FILENO, &mode) == 0);
  s.SizeFd = SizeTerminal();
  winsize size{};
  if (s.SizeFd < 0 || ioctl(s.SizeFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    size = winsize{};
    size.ws_row = kFallbackRows;
    size.ws_col = kFallbackCols;
  }

  // Before the pty is opened, which may take the number of a closed standard input.
  bool stdinOpen = fcntl(STDIN_FILENO, F_GETFD) >= 0;
  if (!posix::InstallSignalPipe()) {
    posix::ExplainStartError(errno, false, program, failure);
    return false;
  }
  bool inDirectory = false;
  int error =
      posix::StartOnPty(args, directory, haveMode ? &mode : nullptr, &size, &s.Child, &inDirectory);
  if (error != 0) {
    // A program path whose directory is missing is a missing program, not a missing directory.
    if (inDirectory && program.find('/') != std::string::npos &&
        access(program.c_str(), F_OK) != 0) {
      error = errno;
      inDirectory = false;
    }
    posix::ExplainStartError(error, inDirectory, program, failure);
    return false;
  }

  // Started: only now is the real terminal touched.
  s.Started = true;
  s.MasterOpen = true;
  s.StdinOpen = stdinOpen;
  s.InputEnded = !stdinOpen;  // no input at all: the child gets its end at once
  Passthrough& p = ThePassthrough();
  p.Drawing = stdoutTty;
  p.Utf8Terminal = posix::TerminalTakesUtf8();
  p.CodePage = codepage::Active();
  // The model on a thread of its own, off the relay's path.
  posix::passthrough::Start(&p, &s.Output, size.ws_row, size.ws_col, true);
  if (p.Drawing) {
    posix::WriteOutput(&s.Output, posix::kTitlePush, sizeof posix::kTitlePush - 1);
    posix::SetRestoreBytes(posix::kTitlePop);
    s.TitlePushed = true;
  }
  if (stdinTty) {
    posix::EnterRawMode(STDIN_FILENO);
  }

  child->Process = &s;
  child->Thread = nullptr;
  child->ProcessId = static_cast<uint32_t>(s.Child.Pid);
  child->ThreadId = 0;
  return true;
}

uint32_t WaitForChild(const ChildProcess& /*child*/, uint32_t milliseconds) {
  return posix::RunTimedWait(&TheSession(), &ThePassthrough(), milliseconds);
}

bool GetChildExitCode(const ChildProcess& /*child*/, uint32_t* exitCode) {
  Session& s = TheSession();
  if (!s.Ended) {
    return false;
  }
  *exitCode = static_cast<uint32_t>(posix::ExitStatusOf(s.WaitStatus));
  return true;
}

void WriteStandardOutput(ScreenHandle /*output*/, const char* text, uint32_t length) {
  posix::WriteOutput(&TheSession().Output, text, length);
  posix::FlushOutput(&TheSession().Output);  // our messages go out whole before we end
}

void WriteStandardError(const char* text, uint32_t length) {
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    text += n;
    length -= static_cast<uint32_t>(n);
  }
}

bool CheckChild(const char* commandLine, const char* appDir, StartFailure* failure) {
  return posix::CheckProgram(posix::SplitCommandLine(commandLine), appDir != nullptr ? appDir : "",
                             failure);
}

void RaiseThreadPriority() {
  // Above-normal priority needs privileges on POSIX; the child and we share the terminal anyway.
}

}  // namespace tolvane::platform
