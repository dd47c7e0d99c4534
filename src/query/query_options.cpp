#include "query/query_options.h"

#include <cstring>

#include "common/text.h"

namespace tolvane::query {

namespace {

constexpr char kIniMarker[] = "-ini:";
constexpr uint32_t kIniMarkerLength = sizeof kIniMarker - 1;

bool Fail(QueryOptions* options, const char* message, const char* detail = nullptr) {
  CopyText(options->Error, message);
  if (detail != nullptr) {
    AppendText(options->Error, detail);
  }
  return false;
}

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// Sets the mode once; a second, different mode is bad usage.
bool ChooseMode(QueryOptions* options, bool* chosen, QueryMode mode) {
  if (*chosen && options->Mode != mode) {
    return Fail(options, "give addresses, -get or -settings, one of them");
  }
  *chosen = true;
  options->Mode = mode;
  return true;
}

}  // namespace

bool ParseQueryOptions(int argc, const char* const* argv, QueryOptions* options) {
  *options = QueryOptions{};
  options->Mode = QueryMode::kAddresses;
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "--help") || Is(argv[i], "-h")) {
      options->Mode = QueryMode::kHelp;
      return true;
    }
    if (Is(argv[i], "--version")) {
      options->Mode = QueryMode::kVersion;
      return true;
    }
    if (Is(argv[i], "--")) {
      break;
    }
  }

  bool chosen = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && Is(argument, "--")) {
      optionsEnded = true;
    } else if (!optionsEnded && std::strncmp(argument, kIniMarker, kIniMarkerLength) == 0) {
      if (options->IniFile != nullptr) {
        return Fail(options, "-ini: is given twice");
      }
      if (argument[kIniMarkerLength] == '\0') {
        return Fail(options, "-ini: needs a file name right after the colon, as in -ini:city.ini");
      }
      options->IniFile = argument + kIniMarkerLength;
    } else if (!optionsEnded && Is(argument, "-get")) {
      if (!ChooseMode(options, &chosen, QueryMode::kGet)) {
        return false;
      }
      if (options->Section != nullptr) {
        return Fail(options, "-get is given twice");
      }
      if (i + 2 >= argc) {
        return Fail(options, "-get needs a section and a key, as in -get \"App's\" Divider");
      }
      options->Section = argv[++i];
      options->Key = argv[++i];
    } else if (!optionsEnded && Is(argument, "-settings")) {
      if (!ChooseMode(options, &chosen, QueryMode::kSettings)) {
        return false;
      }
    } else if (!optionsEnded && argument[0] == '-') {
      return Fail(options, "unknown option ", argument);
    } else {
      if (!ChooseMode(options, &chosen, QueryMode::kAddresses)) {
        return false;
      }
      if (options->AddressCount == kMaxAddresses) {
        return Fail(options, "too many addresses: at most 100 at a time");
      }
      options->Addresses[options->AddressCount++] = argument;
    }
  }
  if (!chosen) {
    return Fail(options, "nothing to do: give an address, -get SECTION KEY or -settings");
  }
  return true;
}

}  // namespace tolvane::query
