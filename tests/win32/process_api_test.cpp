// The child start, the timed wait, the exit code and raw output on Windows, with the scripted
// test child.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/process.h"
#include "scratch_directory.h"

namespace tolvane::platform {
namespace {

using testing_win32::CreateEmptyFile;
using testing_win32::FileExists;
using testing_win32::ProgramDirectory;
using testing_win32::Quoted;
using testing_win32::ScratchDirectory;

// Bounds each wait for an end, so a stuck child fails the test instead of hanging it.
constexpr uint32_t kLongWait = 30000;

std::string ChildProgram() { return ProgramDirectory() + "\\win32_test_child.exe"; }

// The arguments are appended unquoted, so each test controls that part of the command line byte
// for byte.
std::string ChildCommand(const std::string& arguments) {
  return Quoted(ChildProgram()) + " " + arguments;
}

struct ExitCase {
  const char* name;
  const char* arguments;
  uint32_t exitCode;
};

class ChildExitCode : public testing::TestWithParam<ExitCase> {};

// Follows one child from start to exit code. The command line is a local string because StartChild
// takes a writable char pointer.
TEST_P(ChildExitCode, ComesBackAfterTheWaitEnds) {
  std::string commandLine = ChildCommand(GetParam().arguments);
  ChildProcess child{};
  StartFailure failure{};
  ASSERT_TRUE(StartChild(commandLine.data(), nullptr, &child, &failure));
  EXPECT_NE(child.Process, nullptr);
  EXPECT_NE(child.Thread, nullptr);
  EXPECT_NE(child.ProcessId, 0u);
  EXPECT_NE(child.ThreadId, 0u);
  EXPECT_EQ(WaitForChild(child, kLongWait), kWaitEnded);
  // A value that no case expects, so a call that reports success without storing a code is
  // noticed.
  uint32_t exitCode = 12345;
  ASSERT_TRUE(GetChildExitCode(child, &exitCode));
  EXPECT_EQ(exitCode, GetParam().exitCode);
}

// The codes show that all 32 bits come back: -1 must arrive as 0xFFFFFFFF, not cut to 255. In the
// last case the start itself succeeds and the child ends with 100 over an argument it does not
// accept.
INSTANTIATE_TEST_SUITE_P(Codes, ChildExitCode,
                         testing::Values(ExitCase{"Zero", "-exit:0", 0},
                                         ExitCase{"Three", "-exit:3", 3},
                                         ExitCase{"Max8Bit", "-exit:255", 255},
                                         ExitCase{"MinusOne", "-exit:-1", 0xFFFFFFFFu},
                                         ExitCase{"ChildsOwnFailure", "not-a-step", 100}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                           return info.param.name;
                         });

// The release file ties the child's end to the test rather than to timing: both early waits must
// time out while the file is absent. The last wait of 0 shows that an ended child stays ended for
// later waits.
TEST(WaitForChild, TimesOutWhileTheChildRunsAndEndsWithIt) {
  ScratchDirectory directory;
  const std::string release = directory.File("release");
  std::string commandLine = ChildCommand(",,@" + release);
  ChildProcess child{};
  StartFailure failure{};
  ASSERT_TRUE(StartChild(commandLine.data(), nullptr, &child, &failure));
  EXPECT_EQ(WaitForChild(child, 50), kWaitTimedOut);
  EXPECT_EQ(WaitForChild(child, 0), kWaitTimedOut);
  CreateEmptyFile(release);
  EXPECT_EQ(WaitForChild(child, kLongWait), kWaitEnded);
  EXPECT_EQ(WaitForChild(child, 0), kWaitEnded);
}

// The directory that the child starts in: the one given, else this program's current one.
TEST(StartChild, RunsTheChildInTheDirectoryGivenElseInTheCurrentOne) {
  ScratchDirectory given;
  ScratchDirectory current;
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  // Set for both cases, so the first one also proves that a given directory wins over the current
  // one.
  ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));

  struct {
    const char* appDir;
    const ScratchDirectory& expected;
    const ScratchDirectory& other;
  } const cases[] = {
      {given.Path().c_str(), given, current},
      {nullptr, current, given},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appDir == nullptr ? "no directory" : c.appDir);
    std::string commandLine = ChildCommand("-touch:started.tmp");
    ChildProcess child{};
    StartFailure failure{};
    ASSERT_TRUE(StartChild(commandLine.data(), c.appDir, &child, &failure));
    ASSERT_EQ(WaitForChild(child, kLongWait), kWaitEnded);
    EXPECT_TRUE(FileExists(c.expected.File("started.tmp")));
    EXPECT_FALSE(FileExists(c.other.File("started.tmp")));
    // The two directories swap roles in the next case, where a file left over here would break the
    // check that the other one is empty.
    DeleteFileA(c.expected.File("started.tmp").c_str());
  }
  // Restored while both scratch directories still exist, because Windows does not remove a
  // directory that is a process's current one.
  SetCurrentDirectoryA(saved);
}

// When withChild is set, program is not read and may be null.
struct FailureCase {
  const char* name;
  bool withChild;  // the command line names the test child; else it is `program` alone
  const char* program;
  const char* appDir;
  StartError error;  // the cause reported
};

class StartRefused : public testing::TestWithParam<FailureCase> {};

TEST_P(StartRefused, IsReportedWithItsCauseAndFillsNothing) {
  const FailureCase& c = GetParam();
  std::string commandLine = c.withChild ? ChildCommand("-exit:0") : std::string(c.program);
  // Zeroed beforehand, so the null check on Process below shows that a refused start stored no
  // handle.
  ChildProcess child{};
  StartFailure failure{};
  EXPECT_FALSE(StartChild(commandLine.data(), c.appDir, &child, &failure));
  EXPECT_EQ(child.Process, nullptr);
  // Compared as integers so that a mismatch prints readable numbers; the system's own code and
  // message are added to explain it.
  EXPECT_EQ(static_cast<int>(failure.Error), static_cast<int>(c.error))
      << "GetLastError " << failure.SystemCode << ": " << failure.SystemMessage;
  EXPECT_NE(failure.SystemMessage[0], '\0');
}

// An empty directory text fails on NT-family Windows: hence the core passes no directory then.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefused,
    testing::Values(FailureCase{"NoSuchProgram", false, "Z:\\no\\such\\dir\\prog.exe", nullptr,
                                StartError::kNotFound},
                    FailureCase{"LoneBlank", false, " ", nullptr, StartError::kNoProgram},
                    FailureCase{"EmptyDirectoryText", true, nullptr, "", StartError::kNoDirectory},
                    FailureCase{"NoSuchDirectory", true, nullptr, "Z:\\no\\such\\dir",
                                StartError::kNoDirectory}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Sends each text through a pipe and compares what arrives. The length decides, not the
// terminator: "abcdef" with length 2 gives "ab". The line feeds must arrive without a carriage
// return added.
TEST(WriteStandardOutput, WritesTheBytesGivenUnchanged) {
  const struct {
    const char* text;
    uint32_t length;
    const char* expected;
  } cases[] = {
      {"\nExiting\n", 9, "\nExiting\n"},
      {"Can't execute  ", 15, "Can't execute  "},
      {"abcdef", 2, "ab"},
  };
  for (const auto& c : cases) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // The texts are far smaller than a pipe's buffer, so the write finishes although nobody is
    // reading yet.
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    WriteStandardOutput(writeEnd, c.text, c.length);
    // Closed before the read: if nothing had been written, ReadFile would otherwise wait forever
    // on the open pipe.
    CloseHandle(writeEnd);
    char received[64] = {};
    DWORD count = 0;
    ReadFile(readEnd, received, sizeof received - 1, &count, nullptr);
    CloseHandle(readEnd);
    EXPECT_EQ(std::string(received, count), c.expected);
  }
}

}  // namespace
}  // namespace tolvane::platform
