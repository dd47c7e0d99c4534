/*
 * Turns the command line and the text of an address file into checked option values and a list of
 * address entries, then picks the two row texts for a frame number. ParseOptions only collects the
 * address texts; EntriesFromArguments and ParseAddressFile check them later, both through
 * MakeRowText. Both append to the caller's list, so the order of the calls sets the order in which
 * FrameAt cycles the entries. A failure comes back as false with a message, and what was stored or
 * appended before the failing item stays in the output.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace nodeview {
namespace {

// Longest time that -i and -t accept, in seconds (one day).
constexpr double kMaxSeconds = 86400.0;
// Shortest interval between frames: a faster change would be hard to read.
constexpr double kMinIntervalSeconds = 0.1;

// Writes *seconds only when the whole text is a number within minimum to kMaxSeconds, both ends
// included. On failure the caller's old value stays.
bool ParseSeconds(const char* text, double minimum, double* seconds) {
  // With an empty text strtod stops at once on the terminator, which would pass the *end test
  // below as a valid 0.
  if (*text == '\0') {
    return false;
  }
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a stale value would
  // refuse a good number.
  errno = 0;
  const double value = std::strtod(text, &end);
  // strtod also accepts "nan" and "inf". NaN has to be stopped here because both range comparisons
  // below are false for it.
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) {
    return false;
  }
  if (value < minimum || value > kMaxSeconds) {
    return false;
  }
  *seconds = value;
  return true;
}

bool ParseExitCode(const char* text, int* code) {
  if (*text == '\0') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  // The base is fixed at 10, so 010 reads as 10, and 0x10 stops at the x and is refused. The range
  // is checked while the value is still a long, before it is narrowed to int.
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 255) {
    return false;
  }
  *code = static_cast<int>(value);
  return true;
}

// An address text is shown as given, so that any screen row can be tried; it only has to fit its
// field and stay one printable word.
bool CheckAddressText(const std::string& text, std::string* error) {
  if (text.empty()) {
    *error = "an empty address (use - for a blank row)";
    return false;
  }
  if (text.size() > kAddressFieldWidth) {
    *error = "address '" + text + "' is longer than " + std::to_string(kAddressFieldWidth) +
             " characters";
    return false;
  }
  for (const char c : text) {
    // The cast makes bytes from 0x80 up compare as 128 to 255 whether or not plain char is signed,
    // so the upper test catches them.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      *error = "address '" + text + "' holds a blank or a character that is not printable ASCII";
      return false;
    }
  }
  return true;
}

// The check runs before "-" is turned into an empty text. That is why "-" gives a blank row while
// a text that is already empty is an error. *row is unchanged on failure.
bool MakeRowText(const std::string& word, std::string* row, std::string* error) {
  if (!CheckAddressText(word, error)) {
    return false;
  }
  *row = word == "-" ? std::string() : word;
  return true;
}

// Splits a line at blanks and tabs.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      // A run of blanks, or one at the start of the line, adds no empty word. ParseAddressFile
      // relies on this when it reads words[0][0].
      if (!word.empty()) {
        words.push_back(word);
      }
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to push it in the loop.
  if (!word.empty()) {
    words.push_back(word);
  }
  return words;
}

// The value of an option: joined ("-i3") or the next argument ("-i 3").
bool TakeValue(int argc, const char* const* argv, int* index, const char** value,
               std::string* error) {
  // argv[*index] must have at least two characters, or arg[2] would lie past the terminator.
  // ParseOptions takes shorter arguments as addresses before it gets here. The value points into
  // argv and is not copied.
  const char* arg = argv[*index];
  if (arg[2] != '\0') {
    *value = arg + 2;
    return true;
  }
  if (*index + 1 >= argc) {
    *error = std::string("option ") + arg + " needs a value";
    return false;
  }
  // Moving the caller's index keeps its loop from reading the value again as an argument. The
  // value may begin with a dash: "-x -1" hands over "-1", which ParseExitCode then refuses.
  ++*index;
  *value = argv[*index];
  return true;
}

}  // namespace

// Stops at the first mistake, but not at --help, so a mistake after --help still makes the call
// fail. When an option is repeated, the last value wins.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is the address text for a blank row. An empty argument also goes to the list and
    // is refused later by CheckAddressText. The size test must come before arg[1] is used below.
    if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      options->Addresses.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options->ShowHelp = true;
      continue;
    }
    if (arg == "-a") {
      options->AlternateScreen = true;
      continue;
    }
    if (arg == "-p") {
      options->Pairs = true;
      continue;
    }
    const char* value = nullptr;
    // Choosing by the second character alone is what lets "-i3" and "-i 3" share a case. The flags
    // above are compared whole, so "-ap" ends in the default case.
    switch (arg[1]) {
      case 'i':
        if (!TakeValue(argc, argv, &i, &value, error)) {
          return false;
        }
        // The message below spells out the limits, so it has to change together with
        // kMinIntervalSeconds and kMaxSeconds.
        if (!ParseSeconds(value, kMinIntervalSeconds, &options->IntervalSeconds)) {
          *error = std::string("-i wants seconds from 0.1 to 86400, not '") + value + "'";
          return false;
        }
        continue;
      case 't':
        if (!TakeValue(argc, argv, &i, &value, error)) {
          return false;
        }
        // ParseSeconds includes its minimum, so 0 passes it and needs the second test: a stored 0
        // means that no end is set.
        if (!ParseSeconds(value, 0.0, &options->EndAfterSeconds) ||
            options->EndAfterSeconds <= 0.0) {
          *error = std::string("-t wants seconds above 0 up to 86400, not '") + value + "'";
          return false;
        }
        continue;
      case 'x':
        if (!TakeValue(argc, argv, &i, &value, error)) {
          return false;
        }
        if (!ParseExitCode(value, &options->ExitCode)) {
          *error = std::string("-x wants an exit code from 0 to 255, not '") + value + "'";
          return false;
        }
        continue;
      case 'f':
        if (!TakeValue(argc, argv, &i, &value, error)) {
          return false;
        }
        options->AddressFile = value;
        continue;
      default:
        break;
    }
    // A text such as -1:234/56 is no option of ours either: say so rather than show it.
    *error = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

bool EntriesFromArguments(const std::vector<std::string>& texts, bool pairs,
                          std::vector<AddressEntry>* entries, std::string* error) {
  for (size_t i = 0; i < texts.size(); ++i) {
    AddressEntry entry{std::string(), std::string(), false};
    if (!MakeRowText(texts[i], &entry.Row2, error)) {
      return false;
    }
    // With three texts a, b and c, pairs gives (a, b) and then c alone, whose row 3 FrameAt fills
    // from the first entry.
    if (pairs && i + 1 < texts.size()) {
      ++i;
      if (!MakeRowText(texts[i], &entry.Row3, error)) {
        return false;
      }
      // Set even when "-" made Row3 empty. The flag, not the text, tells a row left blank on
      // purpose from one that FrameAt has to fill.
      entry.HasRow3 = true;
    }
    entries->push_back(entry);
  }
  return true;
}

bool ParseAddressFile(const std::string& text, std::vector<AddressEntry>* entries,
                      std::string* error) {
  size_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    // A CR LF pair ends one line, not two.
    start = end + 1;
    // In "a\r\nb" end is 1 and start is 2, on the LF, so start moves on to 3. Without this step
    // each CR LF would raise the line number by two.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
    // Counted before lines are skipped, so the number in a message matches the line in the file.
    ++lineNumber;
    const std::vector<std::string> words = SplitWords(line);
    // SplitWords has dropped leading blanks, so an indented # also starts a comment. After an
    // address it does not: "2:5020/1 # x" is three words and is refused.
    if (words.empty() || words[0][0] == '#') {
      continue;
    }
    if (words.size() > 2) {
      *error = "line " + std::to_string(lineNumber) + " holds more than two addresses";
      return false;
    }
    AddressEntry entry{std::string(), std::string(), words.size() == 2};
    std::string why;
    if (!MakeRowText(words[0], &entry.Row2, &why) ||
        (entry.HasRow3 && !MakeRowText(words[1], &entry.Row3, &why))) {
      *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
    entries->push_back(entry);
  }
  return true;
}

std::vector<AddressEntry> DefaultEntries() {
  // The list of the demo, whose addresses meet every level of its place table.
  const char* const addresses[] = {"2:5020/1.7", "2:5020/1.3", "2:5030/12.4", "2:5020/88",
                                   "2:464/12",   "3:633/410",  "1:234/56",    "4:920/3",
                                   "2:221/6",    "2:221/9"};
  std::vector<AddressEntry> entries;
  for (const char* address : addresses) {
    // These texts do not pass through CheckAddressText, so a new one must itself keep to
    // kAddressFieldWidth and printable characters.
    entries.push_back({address, std::string(), false});
  }
  return entries;
}

Frame FrameAt(const std::vector<AddressEntry>& entries, size_t index) {
  if (entries.empty()) {
    return Frame{};
  }
  const size_t count = entries.size();
  // The list is known not to be empty here, so the remainder is defined for any index. With ten
  // entries, index 9 shows the last one on row 2 and, if it is a lone address, the first one on
  // row 3.
  const AddressEntry& entry = entries[index % count];
  if (entry.HasRow3) {
    return Frame{entry.Row2, entry.Row3};
  }
  // A lone address: row 3 shows the one that row 2 shows next; a list of one leaves row 3 blank.
  if (count == 1) {
    return Frame{entry.Row2, std::string()};
  }
  return Frame{entry.Row2, entries[(index + 1) % count].Row2};
}

// The defaults, limits, column and field width are written out in the text and must follow the
// constants and the Options defaults by hand.
const char* UsageText() {
  return "Usage: nodeview [OPTIONS] [ADDRESS...]\n"
         "A full-screen node display for trying a status-line companion: rows 2 and 3 show a node\n"
         "address at column 44, row 5 stays empty, and the addresses change every few seconds.\n"
         "\n"
         "  -i SECONDS  time between two changes of the addresses (default 3, at least 0.1)\n"
         "  -f FILE     read addresses from FILE: one per line, or two per line for rows 2 and 3;\n"
         "              empty lines and lines beginning with # are skipped\n"
         "  -p          take the command-line addresses two by two, for rows 2 and 3\n"
         "  -x CODE     exit code when q is pressed or -t runs out (0 to 255, default 0)\n"
         "  -t SECONDS  end by itself after SECONDS, with the same exit code\n"
         "  -a          draw on the alternate screen (terminals that have one)\n"
         "  -h, --help  show this text and end\n"
         "\n"
         "An address is any printable text of up to 20 characters without blanks, shown as given,\n"
         "such as 2:5020/1 or 1:234/56.7; - leaves the row blank. Without -p a lone address shows\n"
         "on row 2 while row 3 shows the next one of the list, and the list is cycled. The file's\n"
         "entries come first, then those of the command line. Without any, a built-in list is\n"
         "shown.\n"
         "\n"
         "Keys: q ends the program; other keys are counted and the last one is shown.\n"
         "\n"
         "Example: nodeview -i 2 -x 7 2:5020/1 1:234/56.7 3:633/410\n";
}

}  // namespace nodeview
