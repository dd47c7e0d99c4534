// The command line of tolvane-query: [-ini:FILE] ADDRESS..., -get SECTION KEY, -settings,
// -check, -screen FILE, -probe [SECONDS], --help and --version.
#pragma once

#include <cstdint>

namespace tolvane::query {

enum class QueryMode { kAddresses, kGet, kSettings, kCheck, kScreen, kProbe, kHelp, kVersion };

constexpr uint32_t kUsageErrorCapacity = 200;
constexpr uint32_t kMaxAddresses = 100;
constexpr uint32_t kRunTextCapacity = 800;

struct QueryOptions {
  QueryMode Mode;
  const char* IniFile;                   // the -ini: value; null: the default main settings file
  const char* Section;                   // -get
  const char* Key;                       // -get
  const char* Addresses[kMaxAddresses];  // the screen texts to explain, in order
  uint32_t AddressCount;
  int Columns;  // -cols: the width of the screen (-check, -screen, -probe)
  bool ColumnsGiven;
  const char* ScreenFile;  // -screen
  double ProbeSeconds;     // -probe
  const char* RunValue;    // -run: for -probe (RunText); null: the settings' CommandLine
  char RunText[kRunTextCapacity];
  char Error[kUsageErrorCapacity];  // bad usage: what is wrong
};

// False on bad usage, with options->Error saying why. "--help" or "--version" anywhere wins.
bool ParseQueryOptions(int argc, const char* const* argv, QueryOptions* options);

}  // namespace tolvane::query
