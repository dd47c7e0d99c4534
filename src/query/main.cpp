// tolvane-query: explains what tolvane would make of its settings and finds their mistakes
// without running a child; -probe alone runs the child, unseen, to find its address column.
#include <string>

#include "common/text.h"
#include "config/load_settings.h"
#include "config/settings.h"
#include "query/address_report.h"
#include "query/probe.h"
#include "query/query_options.h"
#include "query/query_platform.h"
#include "query/read_log.h"
#include "query/report_output.h"
#include "query/screen_report.h"
#include "query/setting_report.h"
#include "query/settings_check.h"
#include "query/settings_files.h"

namespace {

using tolvane::query::Write;

// Exit statuses.
constexpr int kAllFound = 0;
// Also the status of -check when it has findings, so a script cannot tell the two apart without
// knowing the mode.
constexpr int kSomeNotFound = 1;
// Besides bad options this covers a saved screen that cannot be read and a report that cannot be
// written.
constexpr int kBadUsage = 2;

// The main settings file that tolvane reads without "-ini:".
constexpr char kDefaultIniFile[] = ".\\city.ini";

// The adjacent literals join into one string, which is written by a single call. The default file,
// the widths and the exit statuses in it are plain prose that nothing ties to the constants above,
// so a change to kDefaultIniFile or to a status has to be repeated here.
constexpr char kUsage[] =
    "Usage: tolvane-query [-ini:FILE] ADDRESS...\n"
    "       tolvane-query [-ini:FILE] -get SECTION KEY\n"
    "       tolvane-query [-ini:FILE] -settings\n"
    "       tolvane-query [-ini:FILE] -check [-cols N]\n"
    "       tolvane-query [-ini:FILE] -screen FILE [-cols N]\n"
    "       tolvane-query [-ini:FILE] -probe [SECONDS] [-cols N] [-run:CHILD COMMAND LINE]\n"
    "       tolvane-query --help | --version\n"
    "\n"
    "Explains what tolvane makes of its settings and finds their mistakes; only -probe runs\n"
    "the child. The settings are loaded exactly as tolvane loads them: the main file (FILE,\n"
    "default .\\city.ini) and the additional file that its key AddIniFile names.\n"
    "\n"
    "  ADDRESS...         for each text: put it on a screen at column DispHdrNodeX of row 2,\n"
    "                     where the child shows its node address; show the 16 cells read, the\n"
    "                     token cut out and whether it is an address, every key of the place\n"
    "                     table [City] tried in order with the file that answered (main,\n"
    "                     additional, or - for none), and the place and color that would be\n"
    "                     drawn. Quote a text with blanks: \"Node 1:234/56\".\n"
    "  -get SECTION KEY   the layered value of one key, as text and as a number, and which\n"
    "                     file gave it.\n"
    "  -settings          every field of the settings as loaded, with the file that gave it.\n"
    "  -check             look for mistakes: one line per finding, FILE:LINE: warning: what\n"
    "                     is wrong, what tolvane does with it and the likely fix; then a\n"
    "                     summary. Start here when the status line does not appear.\n"
    "  -screen FILE       a saved screen (tmux capture-pane -p, or a copy of a console):\n"
    "                     where rows 2 and 3 show addresses, what the capture at DispHdrNodeX\n"
    "                     cuts out, the DispHdrNodeX that captures both rows, each row's place.\n"
    "  -probe [SECONDS]   run the child unseen for SECONDS (default 3) on a screen of its own\n"
    "                     and report as -screen on what it shows; the child is then ended.\n"
    "  -cols N            the screen's width (default 80; -screen: the widest line).\n"
    "  -run:...           with -probe: the child's command line, the rest of the arguments.\n"
    "  -ini:FILE          the main settings file, as tolvane's -ini: option.\n"
    "  --                 what follows is addresses, even when it begins with '-'.\n"
    "  --help, --version  this text; the version.\n"
    "\n"
    "Exit status: 0 when every address gives a place (for -get: a file has the key; for\n"
    "-check: no finding; for -screen and -probe: DispHdrNodeX captures the addresses shown),\n"
    "1 when one does not, 2 on bad usage (-probe: also when it cannot run here).\n"
    "\n"
    "tolvane itself takes only -ini:, -run: and -cml:, and ignores any other text: see\n"
    "tolvane(1) and tolvane-query(1).\n";

// Brings the global settings to a known start before loading. The default file name and the empty
// AddIniFile have to be set after ResetSettings and before LoadSettings, or the reset could undo
// them or the load would not start from them. The read log is cleared last before the load, so
// that it holds nothing from earlier reads. iniFile is null when no -ini: was given.
void LoadAsTolvane(const char* iniFile, const char* runValue) {
  tolvane::ResetSettings();
  tolvane::CopyText(tolvane::settings.IniFile, kDefaultIniFile);
  tolvane::settings.AddIniFile[0] = '\0';
  tolvane::query::SetLoadCommandLine(iniFile, runValue);
  tolvane::query::ClearReadLog();
  tolvane::LoadSettings();
}

// Each path that has written a report returns through here, because a failed write must outrank
// the result: a run that found every address but could not write its output ends with 2, not 0.
int Finish(int status) {
  if (!tolvane::query::OutputWritten()) {
    tolvane::query::WriteUsageError("cannot write the report", nullptr);
    return kBadUsage;
  }
  return status;
}

}  // namespace

// Parses the options, answers the modes that need no settings, loads the settings once and then
// runs exactly one mode. The address mode has no test of its own: it is what remains after all the
// others have returned, so a new mode must get its branch before the end.
int main(int argc, char** argv) {
  using tolvane::query::QueryMode;
  tolvane::query::QueryOptions options;
  if (!tolvane::query::ParseQueryOptions(argc, argv, &options)) {
    tolvane::query::WriteUsageError(options.Error, nullptr);
    return kBadUsage;
  }
  if (options.Mode == QueryMode::kHelp) {
    Write(kUsage);
    return Finish(kAllFound);
  }
  if (options.Mode == QueryMode::kVersion) {
    // TOLVANE_VERSION has to be a macro for a string literal, since it is joined with its
    // neighbours at compile time.
    Write("tolvane-query " TOLVANE_VERSION "\n");
    return Finish(kAllFound);
  }

  // Help and version have returned by now, so they work without touching any settings file.
  // Everything below relies on this load.
  LoadAsTolvane(options.IniFile, options.RunValue);
  if (options.Mode == QueryMode::kCheck) {
    return Finish(tolvane::query::CheckSettings(options.Columns) == 0 ? kAllFound : kSomeNotFound);
  }
  if (options.Mode == QueryMode::kScreen) {
    tolvane::query::ScreenText screen;
    std::string error;
    // The screen is read before anything is described, so a file that cannot be read gives only
    // the error and no half report.
    if (!tolvane::query::ReadSavedScreen(options.ScreenFile, options.Columns, options.ColumnsGiven,
                                         &screen, &error)) {
      tolvane::query::WriteUsageError(error.c_str(), nullptr);
      return kBadUsage;
    }
    tolvane::query::DescribeFiles();
    tolvane::query::DescribeCapture();
    Write("\n");
    return Finish(tolvane::query::ReportScreen(screen) ? kAllFound : kSomeNotFound);
  }
  if (options.Mode == QueryMode::kProbe) {
    tolvane::query::DescribeFiles();
    tolvane::query::DescribeCapture();
    // ProbeChild's result is passed on as the exit status itself, unlike the yes or no of the
    // other modes, so it must keep to 0, 1 and 2.
    return Finish(tolvane::query::ProbeChild(options.ProbeSeconds, options.Columns));
  }
  if (options.Mode == QueryMode::kSettings) {
    tolvane::query::DescribeFiles();
    Write("\n");
    tolvane::query::ExplainSettingsRecord(options.IniFile != nullptr);
    return Finish(kAllFound);
  }
  tolvane::query::DescribeFiles();
  if (options.Mode == QueryMode::kGet) {
    bool found = tolvane::query::ExplainSetting(options.Section, options.Key);
    return Finish(found ? kAllFound : kSomeNotFound);
  }
  tolvane::query::DescribeCapture();
  bool allFound = true;
  for (uint32_t i = 0; i < options.AddressCount; ++i) {
    // The call stands to the left of && so that it runs for each address even after a failure; the
    // other way round, the first miss would silence the rest. With a miss on the second of three
    // addresses, all three are explained and the status is 1.
    allFound = tolvane::query::ExplainAddress(options.Addresses[i]) && allFound;
  }
  return Finish(allFound ? kAllFound : kSomeNotFound);
}
