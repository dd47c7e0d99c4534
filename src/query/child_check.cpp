// The child of -check: the CommandLine and AppDir in force, checked as a start checks them, and
// described in the words that tolvane itself writes when the start fails.
#include <string>

#include "config/settings.h"
#include "platform/process.h"
#include "query/check_context.h"
#include "supervisor/start_failure.h"

namespace tolvane::query {

namespace {

// tolvane's reason line without its line feeds and its "tolvane: ".
std::string Reason(const platform::StartFailure& failure) {
  char line[kStartReasonCapacity];
  DescribeStartFailure(failure, line, kStartReasonCapacity);
  std::string text = line;
  std::string cleaned;
  // Line feeds go first, so that one at the start cannot hide the prefix from the test below; a
  // finding also has to stay on one line.
  for (char c : text) {
    if (c != '\n') {
      cleaned += c;
    }
  }
  const std::string prefix = "tolvane: ";
  if (cleaned.compare(0, prefix.size(), prefix) == 0) {
    cleaned.erase(0, prefix.size());
  }
  return ShownCodePage(cleaned);
}

std::string WhatTolvaneDoes() {
#ifdef _WIN32
  // The same exit value as each system shows it: POSIX keeps only the low 8 bits, so -1 arrives as
  // 255.
  const char* status = "-1";
#else
  const char* status = "255";
#endif
  return std::string("; without -run: tolvane writes \"Can't execute ") +
         ShownCodePage(settings.CommandLine) + "\" and this reason, and exits with " + status;
}

void Report(const CheckContext& context, const char* key, const std::string& reason,
            const char* fix) {
  const CheckedFile* file = nullptr;
  const IniKey* line = nullptr;
  if (EntryInForce(context, key, &file, &line)) {
    AddFinding(At(*file, line->Line), reason + WhatTolvaneDoes() + "; " + fix);
  } else {
    AddFinding(At(context.Main, 0), reason + WhatTolvaneDoes() + "; " + fix);
  }
}

constexpr char kCommandLineFix[] =
    "correct CommandLine (a relative program path counts from the directory that tolvane is "
    "started in, a name without a directory is looked for in PATH)";
constexpr char kAppDirFix[] = "correct AppDir, or leave it out for the current directory";

}  // namespace

void CheckChildSetup(const CheckContext& context) {
  // A cut setting ends the check here, because the shortened text would be tested in place of the
  // one in the file. No start was tried, so DescribeStartFailure gets a blank failure.
  if (settings.ChildSetupCut) {
    bool dir = settings.ChildSetupProblem == ChildSetup::kAppDirKeyCut;
    Report(context, dir ? "AppDir" : "CommandLine", Reason(platform::StartFailure{}),
           dir ? "shorten AppDir" : "shorten CommandLine");
    return;
  }
  const CheckedFile* file = nullptr;
  const IniKey* line = nullptr;
  if (!EntryInForce(context, "CommandLine", &file, &line)) {
    return;  // no CommandLine: the child comes from -run:
  }
  // CheckChild takes null for "no directory given" and then skips the directory test; an empty
  // string would be tested as a path.
  const char* appDir = settings.AppDir[0] == '\0' ? nullptr : settings.AppDir;
  platform::StartFailure failure{};
  if (platform::CheckChild(settings.CommandLine, appDir, &failure)) {
    return;
  }
  // A bad directory can hide a bad program, since on Windows CheckChild tests the directory first
  // and stops there. The second call, without a directory, tests the program alone, so one run can
  // report both. AppDir has to be reported before it, as that call overwrites failure.
  if (failure.Error == platform::StartError::kNoDirectory) {
    Report(context, "AppDir", Reason(failure), kAppDirFix);
    if (platform::CheckChild(settings.CommandLine, nullptr, &failure)) {
      return;
    }
  }
  Report(context, "CommandLine", Reason(failure), kCommandLineFix);
}

}  // namespace tolvane::query
