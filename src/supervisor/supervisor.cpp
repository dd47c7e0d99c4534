/*
 * Runs the child program from start to end and keeps the status line and title fresh meanwhile.
 * RunSupervisor loads the settings, starts the child and stays in RunRefreshLoop until the child
 * ends or waiting keeps failing; then it writes the farewell and passes on the child's exit code.
 * The output handle is fetched before the first Write, which depends on it.
 */
#include "supervisor/supervisor.h"

#include "common/text.h"
#include "config/load_settings.h"
#include "config/settings.h"
#include "display/console_screen.h"
#include "display/status_line.h"
#include "display/title_caption.h"
#include "platform/process.h"
#include "supervisor/start_failure.h"

namespace tolvane {

platform::ScreenHandle consoleScreen = nullptr;

namespace {

constexpr uint32_t kFailureMessageCapacity = 300;
constexpr char kFailurePrefix[] = "Can't execute ";

char failureMessage[kFailureMessageCapacity];
platform::ChildProcess child;
platform::StartFailure startFailure;
char startReason[kStartReasonCapacity];
uint32_t childExitCode;

void Write(const char* text) {
  platform::WriteStandardOutput(consoleScreen, text, TextLength(text));
}

// Waits for the child in ticks of RefreshTime and refreshes the display after each timed-out
// wait, until the child has ended.
void RunRefreshLoop() {
  // Counts failed waits in a row: a timed-out wait sets it back to 0. At kFailedWaitLimit the loop
  // gives up, even though the child may still be running.
  uint32_t failedWaits = 0;
  for (;;) {
    uint32_t result = platform::WaitForChild(child, static_cast<uint32_t>(settings.RefreshTime));
    if (result == platform::kWaitEnded) {
      return;
    }
    if (result == platform::kWaitTimedOut) {
      failedWaits = 0;
      DrawStatusLine();
      UpdateTitle();
    } else if (++failedWaits >= kFailedWaitLimit) {
      return;
    }
  }
}

}  // namespace

int32_t RunSupervisor() {
  // These defaults have to be set before LoadSettings; set afterwards, they would overwrite the
  // file names it loaded.
  CopyText(settings.IniFile, ".\\city.ini");
  settings.AddIniFile[0] = '\0';
  CopyText(failureMessage, kFailurePrefix);

  LoadSettings();
  consoleScreen = platform::GetStandardOutput();

  const char* appDir = settings.AppDir[0] == '\0' ? nullptr : settings.AppDir;
  // A setup that had to be cut skips StartChild altogether, because a shortened command line could
  // run a different program.
  if (settings.ChildSetupCut ||
      !platform::StartChild(settings.CommandLine, appDir, &child, &startFailure)) {
    AppendText(failureMessage, settings.CommandLine);
    Write(failureMessage);
    uint32_t length = DescribeStartFailure(startFailure, startReason, kStartReasonCapacity);
    platform::WriteStandardError(startReason, length);
    return -1;
  }
  platform::RaiseThreadPriority();

  RunRefreshLoop();

  Write(kFarewell);
  if (platform::GetChildExitCode(child, &childExitCode)) {
    return static_cast<int32_t>(childExitCode);
  }
  return 0;
}

}  // namespace tolvane
