/*
 * Turns the command line into a QueryOptions in two passes. The first looks only for help and
 * version, so that they win over bad usage elsewhere; the second reads the arguments in order,
 * settles on a single mode and stops at the first error. Checks that depend on the mode come last,
 * because -cols may stand before the option that sets it. Most texts are kept as pointers into
 * argv, which must therefore outlive the options.
 */
#include "query/query_options.h"

#include <cstdlib>
#include <cstring>

#include "common/text.h"

namespace tolvane::query {

namespace {

constexpr char kIniMarker[] = "-ini:";
// sizeof counts the ending zero, hence the 1 less: 5 for "-ini:".
constexpr uint32_t kIniMarkerLength = sizeof kIniMarker - 1;

// Returns false in each case, so that a caller can store the message and leave in one statement.
bool Fail(QueryOptions* options, const char* message, const char* detail = nullptr) {
  CopyText(options->Error, message);
  if (detail != nullptr) {
    AppendText(options->Error, detail);
  }
  return false;
}

constexpr char kRunMarker[] = "-run:";
constexpr uint32_t kRunMarkerLength = sizeof kRunMarker - 1;
constexpr int kMostColumns = 4096;
constexpr double kMostProbeSeconds = 3600;
constexpr double kDefaultProbeSeconds = 3;

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// A whole decimal number from 1 to most; false for anything else.
bool ParseCount(const char* text, int most, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  // end == text means that there were no digits. A number too large for long comes back as the
  // largest long, which is above most and so refused too.
  if (end == text || *end != '\0' || number < 1 || number > most) {
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

// A number of seconds: digits with at most one '.', above 0.
bool ParseSeconds(const char* text, double* value) {
  // Keeps out what strtod would otherwise accept: signs, blanks, exponents, hexadecimal, "inf" and
  // "nan".
  if (*text == '\0' || std::strspn(text, "0123456789.") != std::strlen(text)) {
    return false;
  }
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  // "1.2.3" passes the character test but strtod stops at the second '.', so *end is not zero; a
  // lone "." is refused the same way. Zero fails the middle test.
  if (*end != '\0' || !(seconds > 0) || seconds > kMostProbeSeconds) {
    return false;
  }
  *value = seconds;
  return true;
}

// Sets the mode once; a second, different mode is bad usage.
bool ChooseMode(QueryOptions* options, bool* chosen, QueryMode mode) {
  // The same mode again is fine here, as each address chooses kAddresses anew; -get and -screen
  // refuse a repeat themselves.
  if (*chosen && options->Mode != mode) {
    return Fail(options, "give addresses, -get, -settings, -check, -screen or -probe, one of them");
  }
  *chosen = true;
  options->Mode = mode;
  return true;
}

}  // namespace

bool ParseQueryOptions(int argc, const char* const* argv, QueryOptions* options) {
  *options = QueryOptions{};
  options->Mode = QueryMode::kAddresses;
  options->Columns = 80;
  options->ProbeSeconds = kDefaultProbeSeconds;
  // This pass also sees the words after -run:, so "-run:prog --help" shows the query's own help.
  // Only "--" hides what follows it.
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
      // From here on each argument is an address, even one that starts with '-'.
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
      // Both values must exist before they are taken; they are used as they stand, even when they
      // begin with '-'.
      if (i + 2 >= argc) {
        return Fail(options, "-get needs a section and a key, as in -get \"App's\" Divider");
      }
      options->Section = argv[++i];
      options->Key = argv[++i];
    } else if (!optionsEnded && Is(argument, "-settings")) {
      if (!ChooseMode(options, &chosen, QueryMode::kSettings)) {
        return false;
      }
    } else if (!optionsEnded && Is(argument, "-check")) {
      if (!ChooseMode(options, &chosen, QueryMode::kCheck)) {
        return false;
      }
    } else if (!optionsEnded && Is(argument, "-screen")) {
      if (!ChooseMode(options, &chosen, QueryMode::kScreen)) {
        return false;
      }
      if (options->ScreenFile != nullptr) {
        return Fail(options, "-screen is given twice");
      }
      if (i + 1 >= argc) {
        return Fail(options, "-screen needs a file, as in -screen screen.txt");
      }
      options->ScreenFile = argv[++i];
    } else if (!optionsEnded && Is(argument, "-probe")) {
      if (!ChooseMode(options, &chosen, QueryMode::kProbe)) {
        return false;
      }
      // The seconds are optional: "-probe -cols 100" leaves the 3 s default, while "-probe city"
      // is an error and not an address.
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        if (!ParseSeconds(argv[i + 1], &options->ProbeSeconds)) {
          return Fail(options, "-probe takes a number of seconds above 0 and at most 3600, not ",
                      argv[i + 1]);
        }
        ++i;
      }
    } else if (!optionsEnded && Is(argument, "-cols")) {
      if (i + 1 >= argc || !ParseCount(argv[i + 1], kMostColumns, &options->Columns)) {
        return Fail(options, "-cols needs the screen's width, a number from 1 to 4096");
      }
      options->ColumnsGiven = true;
      ++i;
    } else if (!optionsEnded && std::strncmp(argument, kRunMarker, kRunMarkerLength) == 0) {
      if (options->RunValue != nullptr) {
        return Fail(options, "-run: is given twice");
      }
      // The child's command line is the rest of the query's, its arguments joined by blanks.
      CopyText(options->RunText, argument + kRunMarkerLength);
      // Takes every argument that is left, so -run: has to come last; options of the query after
      // it become part of the child's command line.
      while (i + 1 < argc) {
        AppendText(options->RunText, " ");
        AppendText(options->RunText, argv[++i]);
      }
      // A full buffer counts as too long: of 800 characters one is the ending zero, so 799 are
      // refused and 798 are the most that pass.
      if (TextLength(options->RunText) + 1 >= kRunTextCapacity) {
        return Fail(options, "the -run: value is too long");
      }
      // Points into the same QueryOptions, so a copy of the structure would still refer to the
      // text of the first one.
      options->RunValue = options->RunText;
    } else if (!optionsEnded && argument[0] == '-') {
      return Fail(options, "unknown option ", argument);
    } else {
      if (!ChooseMode(options, &chosen, QueryMode::kAddresses)) {
        return false;
      }
      // Tested before the store below, which would otherwise write past the end of Addresses.
      if (options->AddressCount == kMaxAddresses) {
        return Fail(options, "too many addresses: at most 100 at a time");
      }
      options->Addresses[options->AddressCount++] = argument;
    }
  }
  // Mode was preset to kAddresses, so only chosen tells an empty command line from one with
  // addresses.
  if (!chosen) {
    return Fail(options,
                "nothing to do: give an address, -get SECTION KEY, -settings, -check, -screen "
                "FILE or -probe");
  }
  bool screenMode = options->Mode == QueryMode::kCheck || options->Mode == QueryMode::kScreen ||
                    options->Mode == QueryMode::kProbe;
  if (options->ColumnsGiven && !screenMode) {
    return Fail(options, "-cols goes with -check, -screen or -probe");
  }
  if (options->RunValue != nullptr && options->Mode != QueryMode::kProbe) {
    return Fail(options, "-run: goes with -probe");
  }
  return true;
}

}  // namespace tolvane::query
