/*
 * Runs the whole of RunSupervisor against the fake platform, from loading the settings to the exit
 * status. A test sets the command line, the scripted wait results and the start or exit outcome,
 * makes the call, and then checks the call log, the two output texts and the returned status.
 * SetUp has to come before these fields are set. The settings file it writes takes part only when
 * a command line names it with -ini:.
 */
#include "supervisor/supervisor.h"

#include <string>

#include "common/text.h"
#include "platform/process.h"
#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class Supervisor : public CoreTest {
 protected:
  // A settings file with a place for the address that the screen shows.
  void SetUp() override {
    CoreTest::SetUp();
    ini = files.Write("s.ini",
                      "[App's]\nRefreshTime=250\nCaption=[N]\nCaptionMode=2\n"
                      "[City]\n1:234/56=Somewhere\n");
    PutText(44, 2, "1:234/56");
  }
  std::string ini;
};

TEST_F(Supervisor, RefreshesOncePerTimedOutWaitAndEndsWithTheChild) {
  platform.CommandLine = "tolvane -ini:" + ini + " -run:/usr/bin/mailer -x";
  // 0xFFFFFFFF and 7 are neither a timeout nor the end of the child, so the loop waits again
  // without a refresh. That leaves two refreshes for four scripted results.
  platform.WaitResults = {platform::kWaitTimedOut, 0xFFFFFFFF, platform::kWaitTimedOut, 7};
  platform.ExitCode = 3;
  EXPECT_EQ(RunSupervisor(), 3);

  EXPECT_EQ(platform.StartedCommandLine, "/usr/bin/mailer -x ");
  EXPECT_EQ(platform.StartedDirectory, "/usr/bin");
  auto waits = CallsOf("Wait");
  ASSERT_EQ(waits.size(), 5U);  // four scripted results, then the end
  // The wait time is the RefreshTime of 250 from the settings file.
  EXPECT_EQ(waits[0].Count, 250U);
  EXPECT_EQ(CallsOf("SetTitle").size(), 2U);  // one refresh per timed-out wait only
  EXPECT_EQ(RowText(5).substr(31, 9), "Somewhere");
  EXPECT_EQ(platform.Output, "\nExiting Tolvane ver 1.5\n");

  // Order: start, raise priority, waits, farewell, exit code.
  std::string order;
  // Waits are left out of the string, as their number is checked above. The exit code is asked for
  // last, after the farewell is written.
  for (const Call& c : platform.Calls) {
    if (c.Op == "Start" || c.Op == "Priority" || c.Op == "Write" || c.Op == "ExitCode") {
      order += c.Op + " ";
    }
  }
  EXPECT_EQ(order, "Start Priority Write ExitCode ");
}

TEST_F(Supervisor, AStartFailureReportsTheCommandLineAndReturnsMinusOne) {
  struct Case {
    std::string line;
    bool startSucceeds;
    std::string output;
    bool startTried;
  } cases[] = {
      {"tolvane", false, "Can't execute  ", true},  // no program: the lone appended blank
      {"tolvane -run:nothing -cml:-q", false, "Can't execute nothing  -q", true},
      // A command line that does not fit its field is never started, not even cut.
      {"tolvane -run:/x/" + std::string(300, 'p'), true,
       "Can't execute /x/" + std::string(kCommandLineCapacity - 4, 'p'), false},
  };
  // The last case lets a start succeed, so its -1 can come only from the refusal before the start.
  // Its message shows the stored part of the command line: the 3 characters of /x/ and capacity -
  // 4 times p make capacity - 1.
  for (const Case& c : cases) {
    SetUp();
    platform.CommandLine = c.line;
    platform.StartSucceeds = c.startSucceeds;
    EXPECT_EQ(RunSupervisor(), -1);
    EXPECT_EQ(platform.Output, c.output);
    EXPECT_EQ(CallsOf("Start").size(), c.startTried ? 1U : 0U);
    EXPECT_TRUE(CallsOf("Wait").empty());
    EXPECT_TRUE(CallsOf("SetTitle").empty());
    EXPECT_TRUE(CallsOf("WriteChars").empty());
  }
}

// Standard output keeps the message alone; the reason goes to standard error, from the settings
// when they refused the child, else from what the platform reported. A child that starts writes
// nothing there.
TEST_F(Supervisor, AStartFailureSaysWhyOnStandardError) {
  platform::StartFailure notFound{};
  notFound.Error = platform::StartError::kNotFound;
  CopyText(notFound.Program, "mailer");
  CopyText(notFound.LookedIn, "PATH=/bin:/usr/bin");
  platform::StartFailure cannotRun{};
  cannotRun.Error = platform::StartError::kNotExecutable;
  CopyText(cannotRun.Program, "/x/notes.txt");
  CopyText(cannotRun.SystemMessage, "Permission denied");
  struct Case {
    std::string line;
    platform::StartFailure failure;
    std::string error;
  } cases[] = {
      {"tolvane -run:mailer", notFound,
       "\ntolvane: program not found: mailer (looked for in PATH=/bin:/usr/bin)\n"},
      {"tolvane -run:/x/notes.txt", cannotRun,
       "\ntolvane: program cannot run: /x/notes.txt (Permission denied)\n"},
      {"tolvane -run:/x/" + std::string(300, 'p'), notFound,
       "\ntolvane: the -run: value is too long: 303 characters, at most 262; a cut one would run "
       "something else\n"},
  };
  // The last case also carries a platform failure, yet its text does not appear, because the
  // settings refused the child first. Its 303 characters are /x/ and 300 times p.
  for (const Case& c : cases) {
    SetUp();
    platform.CommandLine = c.line;
    platform.StartSucceeds = false;
    platform.Failure = c.failure;
    EXPECT_EQ(RunSupervisor(), -1);
    EXPECT_EQ(platform.ErrorOutput, c.error) << c.line;
    // The message on standard output has no line end of its own, which is why the expected error
    // texts begin with one.
    EXPECT_EQ(platform.Output.find('\n'), std::string::npos) << c.line;
  }

  SetUp();
  platform.CommandLine = "tolvane -ini:" + ini + " -run:mailer";
  RunSupervisor();
  EXPECT_EQ(platform.ErrorOutput, "");
}

// A program from the CommandLine key gets no directory filled in when AppDir is missing, unlike
// one given with -run:, which takes over the current directory.
TEST_F(Supervisor, AnEmptyAppDirStartsTheChildInTheCurrentDirectory) {
  std::string noDir = files.Write("nodir.ini", "[App's]\nCommandLine=mailer\n");
  platform.CommandLine = "tolvane -ini:" + noDir;
  RunSupervisor();
  EXPECT_EQ(platform.StartedCommandLine, "mailer ");
  EXPECT_FALSE(platform.StartedWithDirectory);
}

// The 32-bit code is returned as a signed number, so 0xFFFFFFFF becomes -1, the same status as a
// failed start. A code that cannot be obtained gives 0, whatever value is stored beside it.
TEST_F(Supervisor, ExitStatusFollowsTheChildsExitCode) {
  struct Case {
    bool known;
    uint32_t code;
    int32_t status;
  } cases[] = {{true, 0, 0}, {true, 3, 3}, {true, 0xFFFFFFFF, -1}, {false, 9, 0}};
  for (const Case& c : cases) {
    SetUp();
    platform.CommandLine = "tolvane -run:m";
    platform.ExitCodeKnown = c.known;
    platform.ExitCode = c.code;
    EXPECT_EQ(RunSupervisor(), c.status);
    EXPECT_EQ(platform.Output, kFarewell);
  }
}

// The script holds 150 failures, 50 more than the limit, so it is the limit of 100 that stops the
// loop and not the end of the script. The farewell is still written, as after a normal end.
TEST_F(Supervisor, WaitsThatKeepFailingEndTheLoop) {
  platform.CommandLine = "tolvane -run:m";
  platform.WaitResults.assign(kFailedWaitLimit + 50, 0xFFFFFFFF);
  RunSupervisor();
  EXPECT_EQ(CallsOf("Wait").size(), kFailedWaitLimit);
  EXPECT_TRUE(CallsOf("SetTitle").empty());
  EXPECT_EQ(platform.Output, kFarewell);
}

}  // namespace
}  // namespace tolvane::fake
