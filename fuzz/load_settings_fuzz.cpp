// The whole start of the program: RunSupervisor with any command line, any main settings file and
// any additional one, then three refreshes of the status line and the title on a screen with
// node addresses, and the end of the child.
//
// Input, parts separated by a line "%%": the command line; the main settings file (written as
// city.ini, which the default ".\city.ini" names); the additional file (written as add.ini, for
// an AddIniFile=./add.ini); the texts of rows 2 and 3 from column 0 (default: two addresses at
// column 44).
//
// Invariants: every text field of the settings is terminated within its capacity (AddIniFile
// within the 260 it is read with); the three options hold their values from the command line as
// found by a plain search (cut to the field when longer); RefreshTime is at least 100; a caption
// mode only with a caption; margins without color tags; a child that starts gets exactly its
// command line and ExtraArgs, and the only message is the farewell, else the only message is the
// start failure with the command line and the status is -1; the screen is written on the status
// row only, in runs no longer than the line and the erase run; titles fit their buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "config/settings.h"
#include "display/node_capture.h"
#include "display/status_line.h"
#include "fuzz_input.h"
#include "fuzz_platform.h"
#include "supervisor/supervisor.h"

namespace {

using namespace tolvane;
using fuzz::platform;

constexpr uint32_t kExitCode = 3;

void CheckAt(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, #condition)

bool Terminated(const char* field, uint32_t capacity) {
  return TextLength(field, capacity) < capacity;
}

// An option's value found the plain way: the text behind the first marker, up to the first of
// the two other markers, leading blanks skipped when asked.
bool OptionValue(const std::string& line, const char* marker, const char* other1,
                 const char* other2, bool skipBlanks, std::string* value) {
  size_t at = line.find(marker);
  if (at == std::string::npos) {
    return false;
  }
  std::string rest = line.substr(at + 5);
  size_t end = std::min(rest.find(other1), rest.find(other2));
  *value = rest.substr(0, end);
  if (skipBlanks) {
    value->erase(0, value->find_first_not_of(' ') == std::string::npos
                        ? value->size()
                        : value->find_first_not_of(' '));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 4);
  ResetSettings();
  ResetLineMemory();
  ResetStatusLine();
  fuzz::ResetPlatform(80, 25);
  platform.CommandLine = parts[0].c_str();
  platform.TimedOutWaits = 3;
  platform.ExitCode = kExitCode;
  fuzz::WriteFile("city.ini", parts[1].data(), parts[1].size());
  fuzz::WriteFile("add.ini", parts[2].data(), parts[2].size());
  if (parts[3].empty()) {
    fuzz::PutText(44, 2, "2:5020/1", 8);
    fuzz::PutText(44, 3, "1:234/56.7", 10);
  } else {
    std::string_view rest;
    std::string_view row2 = fuzz::FirstLine(parts[3], &rest);
    std::string_view row3 = fuzz::FirstLine(rest, &rest);
    fuzz::PutText(0, 2, row2.data(), row2.size());
    fuzz::PutText(0, 3, row3.data(), row3.size());
  }

  int32_t status = RunSupervisor();

  Check(Terminated(settings.IniFile, kIniFileCapacity));
  Check(Terminated(settings.AddIniFile, kPathReadCapacity));
  Check(Terminated(settings.CommandLine, kCommandLineCapacity));
  Check(Terminated(settings.AppDir, kAppDirCapacity));
  Check(Terminated(settings.ExtraArgs, kExtraArgsCapacity));
  Check(Terminated(settings.Caption, kCaptionCapacity));
  Check(Terminated(settings.Divider, kDividerCapacity));
  Check(Terminated(settings.MarginL, kMarginCapacity));
  Check(Terminated(settings.MarginR, kMarginCapacity));
  Check(settings.RefreshTime >= 100);
  Check(settings.Caption[0] != '\0' || settings.CaptionMode == 0);
  Check(FindText(settings.MarginL, ";C:") == kTextNotFound);
  Check(FindText(settings.MarginR, ";C:") == kTextNotFound);

  const std::string& line = platform.CommandLine;
  std::string value;
  if (OptionValue(line, "-ini:", "-run:", "-cml:", true, &value)) {
    Check(value.compare(0, kIniFileCapacity - 1, settings.IniFile) == 0);
  } else {
    Check(std::string(settings.IniFile) == ".\\city.ini");
  }
  std::string extra;
  if (OptionValue(line, "-cml:", "-ini:", "-run:", false, &extra)) {
    Check(extra.compare(0, kExtraArgsCapacity - 1, settings.ExtraArgs) == 0);
  } else {
    Check(settings.ExtraArgs[0] == '\0');
  }
  std::string run;
  bool runGiven = OptionValue(line, "-run:", "-ini:", "-cml:", true, &run);

  std::string failure = std::string("Can't execute ") + settings.CommandLine;
  if (settings.ChildSetupCut) {
    Check(!platform.Started && status == -1 && platform.Output == failure);
  } else {
    Check(platform.Started);
    Check(platform.StartedCommandLine == settings.CommandLine);
    Check(extra == settings.ExtraArgs);
    std::string tail = std::string(" ") + settings.ExtraArgs;
    Check(platform.StartedCommandLine.size() >= tail.size() &&
          platform.StartedCommandLine.compare(platform.StartedCommandLine.size() - tail.size(),
                                              tail.size(), tail) == 0);
    if (runGiven) {
      Check(platform.StartedCommandLine == run + tail);
    }
    Check(status == static_cast<int32_t>(kExitCode));
    Check(platform.Output == kFarewell);
  }

  for (const fuzz::ConsoleWrite& write : platform.Writes) {
    Check(write.Start.Y == kStatusRow);
    Check(write.Count < kLineCapacity);
  }
  Check(platform.LongestTitleSet < 280);
  return 0;
}
