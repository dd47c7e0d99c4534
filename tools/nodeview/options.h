// The command line of nodeview and its address list: which texts rows 2 and 3 show, frame by frame.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nodeview {

// Longest text that a row shows as its address; the header leaves this many columns for it.
constexpr size_t kAddressFieldWidth = 20;

// One entry of the address list: the text for row 2 and, when the entry gives one, for row 3.
// An empty text leaves that row's address field blank.
struct AddressEntry {
  std::string Row2;
  std::string Row3;
  bool HasRow3;  // false: row 3 shows the next entry's row-2 text
};

// The two texts on the screen at one frame.
struct Frame {
  std::string Row2;
  std::string Row3;
};

struct Options {
  double IntervalSeconds = 3.0;        // between two frames
  double EndAfterSeconds = 0.0;        // 0: run until 'q'
  int ExitCode = 0;                    // on 'q' and at the end of EndAfterSeconds
  bool AlternateScreen = false;        // draw on the terminal's alternate screen (POSIX)
  bool Pairs = false;                  // command-line addresses are taken two by two
  bool ShowHelp = false;               // --help: print the usage and end
  std::string AddressFile;             // -f: one or two addresses per line
  std::vector<std::string> Addresses;  // the command line's address texts, in order
};

// Parses argv (argv[0] is the program name). On a mistake returns false with a message that names
// the option or argument, in the user's words.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// Makes entries of the command line's address texts: one entry each, or with pairs one entry per
// two texts (an odd last text gives an entry of its own). "-" stands for an empty text.
bool EntriesFromArguments(const std::vector<std::string>& texts, bool pairs,
                          std::vector<AddressEntry>* entries, std::string* error);

// Reads the text of an address file: one or two addresses per line, separated by blanks or tabs;
// empty lines and lines beginning with '#' are skipped. Appends to entries.
bool ParseAddressFile(const std::string& text, std::vector<AddressEntry>* entries,
                      std::string* error);

// The list shown when neither the command line nor a file gives one.
std::vector<AddressEntry> DefaultEntries();

// What rows 2 and 3 show at frame number index: the entries are cycled.
Frame FrameAt(const std::vector<AddressEntry>& entries, size_t index);

// The usage text of --help.
const char* UsageText();

}  // namespace nodeview
