/*
 * Looks for a program the way execvp would and turns a start that fails into a StartFailure
 * holding a kind, the program and a message. CheckProgram predicts a failure before any start,
 * while ExplainStartError sorts an errno into its kind, whether it comes from CheckProgram or from
 * a real attempt. Both search through FindInPath for a name without a '/', and both look at the
 * file itself, since exec reports ENOENT for a missing interpreter as well as for a missing
 * program. The answers describe the file system at the moment of the call and can be outdated by
 * the time of an exec.
 */
#include "platform/posix/program_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/text.h"

namespace tolvane::posix {

namespace {

// The search path that execvp uses: PATH, or the system's default when PATH is not set.
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    return path;
  }
  char fallback[256];
  size_t n = confstr(_CS_PATH, fallback, sizeof fallback);
  // confstr returns the size it needs, terminator included: 0 means no value and more than 256 a
  // cut one, and both cases take the fixed path.
  return n > 0 && n <= sizeof fallback ? std::string(fallback) : std::string("/bin:/usr/bin");
}

void SetMessage(int error, platform::StartFailure* failure) {
  failure->SystemCode = error;
  CopyText(failure->SystemMessage, platform::kStartDetailCapacity, std::strerror(error));
}

// The full path of a bare program name in the search path, or "" when no entry has it.
std::string FindInPath(const std::string& name, int* error) {
  std::string path = SearchPath();
  size_t start = 0;
  *error = ENOENT;
  std::string found;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry means the current directory, so "/bin::/usr/bin" tries /bin, then ".", then
    // /usr/bin.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) {
        *error = 0;
        return candidate;
      }
      if (found.empty()) {
        found = candidate;  // execvp goes on looking, and reports EACCES if nothing runs
        *error = EACCES;
      }
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  // Nothing could run: the result is the first regular file without execute permission, with
  // EACCES, or "" with ENOENT.
  return found;
}

// The interpreter that a "#!" line of the file names, when that interpreter cannot run; else "".
std::string MissingInterpreter(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return "";
  }
  char head[256];
  // One byte is held back for the terminator set below; the test of n also covers a failed read,
  // which gives -1.
  ssize_t n = read(fd, head, sizeof head - 1);
  close(fd);
  if (n < 3 || head[0] != '#' || head[1] != '!') {
    return "";
  }
  head[n] = '\0';
  const char* p = head + 2;
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  std::string interpreter;
  // The name ends at the first blank, so for "#!/usr/bin/env python3" only /usr/bin/env is
  // checked, not its argument.
  while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
    interpreter.push_back(*p++);
  }
  return !interpreter.empty() && access(interpreter.c_str(), X_OK) != 0 ? interpreter : "";
}

// A program file that exists although the start said ENOENT: its interpreter or loader is missing.
void ExplainMissingInterpreter(const std::string& found, platform::StartFailure* failure) {
  failure->Error = platform::StartError::kNotExecutable;
  CopyText(failure->Program, platform::kStartDetailCapacity, found.c_str());
  std::string interpreter = MissingInterpreter(found);
  std::string why = interpreter.empty()
                        ? std::string("its interpreter or loader is missing")
                        : "its interpreter " + interpreter + " is missing or cannot run";
  // Replaces the text that SetMessage wrote for the errno but leaves SystemCode as it was.
  CopyText(failure->SystemMessage, platform::kStartDetailCapacity, why.c_str());
}

}  // namespace

std::string ProgramPath(const std::string& program) {
  // An empty program has no '/', so it returns here before program[0] is looked at.
  if (program.find('/') == std::string::npos || program[0] == '/') {
    return program;
  }
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) {
    return program;
  }
  return std::string(here) + "/" + program;
}

void ExplainStartError(int error, bool inDirectory, const std::string& program,
                       platform::StartFailure* failure) {
  *failure = platform::StartFailure{};
  SetMessage(error, failure);
  CopyText(failure->Program, platform::kStartDetailCapacity, program.c_str());
  // The errno belongs to the directory here, so it must not go on to the switch, where ENOENT
  // would blame the program.
  if (inDirectory) {
    failure->Error = platform::StartError::kNoDirectory;
    return;
  }
  if (program.empty()) {
    failure->Error = platform::StartError::kNoProgram;
    return;
  }
  switch (error) {
    case ENOENT:
    case ENOTDIR: {
      int found = 0;
      std::string file =
          program.find('/') == std::string::npos ? FindInPath(program, &found) : program;
      struct stat st {};
      // A regular file that is there despite ENOENT points to its interpreter or loader. ENOTDIR
      // is left out, as it speaks of the path itself.
      if (error == ENOENT && !file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ExplainMissingInterpreter(file, failure);
        return;
      }
      failure->Error = platform::StartError::kNotFound;
      if (program.find('/') == std::string::npos) {
        std::string where = "PATH=" + SearchPath();
        CopyText(failure->LookedIn, platform::kStartDetailCapacity, where.c_str());
      }
      return;
    }
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
      failure->Error = platform::StartError::kNotExecutable;
      return;
    default:
      failure->Error = platform::StartError::kOther;
      return;
  }
}

bool CheckProgram(const std::vector<std::string>& args, const std::string& directory,
                  platform::StartFailure* failure) {
  std::string program = args.empty() ? std::string() : args[0];
  if (program.empty()) {
    ExplainStartError(ENOENT, false, program, failure);
    return false;
  }
  if (!directory.empty()) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) {
      ExplainStartError(errno, true, program, failure);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      ExplainStartError(ENOTDIR, true, program, failure);
      return false;
    }
  }
  int error = 0;
  std::string path = ProgramPath(program);
  if (program.find('/') == std::string::npos) {
    FindInPath(program, &error);
  } else {
    struct stat st {};
    // Asked before access, because X_OK on a directory means the right to search it and would let
    // a directory pass as a program.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (access(path.c_str(), X_OK) != 0) {
      error = errno;  // ENOENT when it is missing, EACCES when it cannot run
    }
  }
  if (error != 0) {
    ExplainStartError(error, false, path, failure);
    return false;
  }
  // A bare name is searched again because the first search kept only the error; a program with a
  // '/' already has its full path.
  std::string file = program.find('/') == std::string::npos ? FindInPath(program, &error) : path;
  if (!MissingInterpreter(file).empty()) {
    *failure = platform::StartFailure{};
    ExplainMissingInterpreter(file, failure);
    return false;
  }
  *failure = platform::StartFailure{};
  return true;
}

}  // namespace tolvane::posix
