// The screen model fed a REP (CSI b) before any character: libvterm 0.1.4 looped for ever there,
// and the program with it. Each case runs in a child process with a deadline, so that a hang
// fails the test instead of stopping the suite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/posix/screen_model.h"

namespace tolvane::posix {
namespace {

// Feeds the bytes to a fresh model in a child; true when the child ends by itself in time.
bool FeedEnds(const char* bytes) {
  pid_t pid = fork();
  if (pid == 0) {
    ScreenModel model(24, 80);
    model.Feed(bytes, std::strlen(bytes));
    _exit(0);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

TEST(ModelRepeat, ARepeatBeforeAnyCharacterEnds) {
  const char* cases[] = {"\x1b[5b", "\x1b[b", "\x1b[?6h\x1b[5;20b", "\x1b[4h\x1b[5b",
                         "\x1b"
                         "c\x1b[3b"};
  for (const char* c : cases) {
    EXPECT_TRUE(FeedEnds(c)) << c + 1;
  }
}

TEST(ModelRepeat, TheScreenStartsBlankAndARepeatAfterACharacterRepeatsIt) {
  ScreenModel model(3, 10);
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  const char bytes[] = "\x1b[2;1Hx\x1b[3b";
  model.Feed(bytes, sizeof bytes - 1);
  for (int k = 0; k < 4; ++k) {
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(1, k, &cell));
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('x')) << k;
  }
  ModelCell first{};
  ASSERT_TRUE(model.Cell(0, 0, &first));
  EXPECT_TRUE(first.Chars[0] == 0 || first.Chars[0] == ' ');
}

}  // namespace
}  // namespace tolvane::posix
