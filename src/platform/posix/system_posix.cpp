// The program's command line, current directory and caption code page (platform/system.h).
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/portable/codepage.h"
#include "platform/posix/command_split.h"
#include "platform/posix/home_path.h"
#include "platform/posix/system_state.h"
#include "platform/system.h"

namespace tolvane {

namespace {

// Written by InitProgram. ProgramCommandLine returns a pointer into this string, so a later change
// to the string would invalidate pointers already handed out.
std::string g_commandLine;
// Holds true until InitProgram replaces it with the locale's answer.
bool g_utf8 = true;

// A closed standard descriptor would be taken by the next open (the pty, a pipe) and then be
// mistaken for it: give it /dev/null.
void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      // open takes the lowest free number. As the loop goes upward, that is normally fd itself,
      // and then there is nothing to duplicate or close.
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

bool LocaleIsUtf8() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  // A copy, because the next setlocale call may overwrite the string that the pointer refers to.
  std::string saved = previous != nullptr ? previous : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    // Has to be read before the old locale is put back, since nl_langinfo answers for the locale
    // in force. If the switch failed, the result stays false.
    std::string codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
  }
  (void)std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

namespace posix {

bool TerminalTakesUtf8() { return g_utf8; }

}  // namespace posix

namespace platform {

void InitProgram(int argc, char** argv) {
  // Comes first, so that no descriptor opened later can land on 0, 1 or 2.
  KeepStandardDescriptorsOpen();
  g_commandLine = posix::JoinArguments(argc, argv);
  g_utf8 = LocaleIsUtf8();
}

const char* ProgramCommandLine() { return g_commandLine.c_str(); }

void ExpandHomeDirectory(char* path, uint32_t capacity) { posix::ExpandHome(path, capacity); }

uint32_t CurrentDirectory(char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  // A path that does not fit here makes getcwd fail, which gives an empty buffer and 0.
  std::vector<char> here(4096);
  if (getcwd(here.data(), here.size()) == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  uint32_t length = TextLength(here.data());
  // The terminator needs room too: a path of 10 bytes takes a capacity of 11. A longer path is
  // refused whole, because a cut one would name another directory.
  if (length + 1 > capacity) {
    buffer[0] = '\0';
    return 0;
  }
  return CopyText(buffer, capacity, here.data());
}

void OemToTitle(char* text, uint32_t capacity) {
  if (capacity == 0) {
    return;
  }
  uint32_t length = TextLength(text, capacity - 1);
  // A separate buffer, because text is still being read while the result is written, and one code
  // page byte can become several in UTF-8.
  std::vector<char> converted(capacity);
  codepage::CodePageToUtf8(codepage::Active(), text, length, converted.data(), capacity);
  CopyText(text, capacity, converted.data());
}

}  // namespace platform
}  // namespace tolvane
