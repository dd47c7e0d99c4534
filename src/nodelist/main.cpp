// tolvane-nodelist: makes Tolvane's place table of a network's nodelists and point lists, and
// applies the weekly nodediff to last week's list.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nodelist/list_file.h"
#include "nodelist/node_diff.h"
#include "nodelist/node_list.h"
#include "nodelist/place_table.h"

namespace {

using namespace tolvane::nodelist;

// Skipped lines printed per list; Report only counts the rest.
constexpr size_t kProblemsShown = 20;

// Writes a message; a stream that cannot be written to has nobody to tell.
void Say(FILE* to, const std::string& text) {
  if (std::fputs(text.c_str(), to) < 0) {
    return;
  }
}

const char kUsage[] =
    "usage: tolvane-nodelist [-o FILE] [-all] [-format TEMPLATE] [-color KEYWORD=COLOR]... "
    "LIST...\n"
    "       tolvane-nodelist -apply LIST DIFF -o NEWLIST\n"
    "       tolvane-nodelist -version | -help\n"
    "Lists and diffs may be plain text or zip archives. TEMPLATE fields: {location} {system}\n"
    "{sysop} {zone} {net} {node} {point} {address} {keyword} {phone} {speed} {flags}.\n"
    "KEYWORD is Zone, Region, Host, Hub, Pvt, Hold, Down, Point, or empty for a plain node.\n";

// With nullptr only the usage text is printed. The exit code 2 marks a wrong command line, 1 a
// failed run.
int Usage(const char* why) {
  if (why != nullptr) {
    Say(stderr, std::string("tolvane-nodelist: ") + why + "\n");
  }
  Say(stderr, kUsage);
  return 2;
}

// Holds both inputs and the result in memory and writes only after ApplyDiff has checked the
// result, so outPath may name the old list itself.
int Apply(const std::string& listPath, const std::string& diffPath, const std::string& outPath) {
  std::string list;
  std::string diff;
  std::string error;
  if (!ReadListFile(listPath, &list, &error)) {
    Say(stderr, "tolvane-nodelist: " + listPath + ": " + error + "\n");
    return 1;
  }
  if (!ReadListFile(diffPath, &diff, &error)) {
    Say(stderr, "tolvane-nodelist: " + diffPath + ": " + error + "\n");
    return 1;
  }
  std::string result;
  if (!ApplyDiff(SplitLines(list), SplitLines(diff), &result, &error)) {
    Say(stderr,
        "tolvane-nodelist: " + diffPath + " on " + listPath + ": " + error + "; nothing written\n");
    return 1;
  }
  if (!WriteWholeFile(outPath, result, &error)) {
    Say(stderr, "tolvane-nodelist: " + error + "\n");
    return 1;
  }
  // ApplyDiff succeeds only if the first line has five digits after its last colon, so lines[0]
  // exists and rfind finds a colon. What follows the colon is printed as it stands, blanks
  // included.
  std::vector<std::string> lines = SplitLines(result);
  Say(stderr, "tolvane-nodelist: wrote " + outPath + " (" + std::to_string(lines.size()) +
                  " lines, check value" + lines[0].substr(lines[0].rfind(':') + 1) +
                  " verified)\n");
  return 0;
}

void Report(const SourceList& source) {
  const NodeList& list = source.list;
  // crcMatches is also false when there is no check value, so hasCrc is asked first.
  const char* check = !list.header.hasCrc ? "no check value in the first line"
                      : list.crcMatches   ? "check value verified"
                                          : "check value does NOT match (edited or damaged list?)";
  Say(stderr, source.name + ": " + std::to_string(list.entries.size()) + " entries, " +
                  std::to_string(list.problems.size()) + " lines skipped; " + check + "\n");
  for (size_t i = 0; i < list.problems.size() && i < kProblemsShown; ++i) {
    Say(stderr, source.name + ":" + std::to_string(list.problems[i].line) +
                    ": skipped: " + list.problems[i].reason + "\n");
  }
  // With 25 skipped lines, 20 are shown and this message counts the other 5.
  if (list.problems.size() > kProblemsShown) {
    Say(stderr, source.name + ": ... and " + std::to_string(list.problems.size() - kProblemsShown) +
                    " more skipped lines\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  TableOptions options;
  std::string out;
  std::vector<std::string> inputs;
  bool apply = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value but stands last fails its hasValue test and ends as an unknown
    // option below.
    bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      out = argv[++i];
    } else if (arg == "-all") {
      options.all = true;
    } else if (arg == "-format" && hasValue) {
      options.format = argv[++i];
    } else if (arg == "-color" && hasValue) {
      std::string pair = argv[++i];
      size_t equals = pair.find('=');
      // Hub=12 gives the key Hub and the color 12; =12 gives the empty key of a plain node.
      // Without an equals sign the color stays empty and is refused.
      std::string color = equals == std::string::npos ? "" : pair.substr(equals + 1);
      if (color.empty() || color.find_first_not_of("0123456789") != std::string::npos) {
        return Usage("-color needs KEYWORD=NUMBER");
      }
      options.colors[pair.substr(0, equals)] = color;
    } else if (arg == "-apply") {
      apply = true;
    } else if (arg == "-version" || arg == "--version") {
      Say(stdout, std::string("tolvane-nodelist ") + TOLVANE_VERSION + "\n");
      return 0;
    } else if (arg == "-help" || arg == "--help" || arg == "-h") {
      Say(stdout, kUsage);
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return Usage(("unknown option " + arg).c_str());
    } else {
      // A lone "-" lands here too and is opened as a path like any other.
      inputs.push_back(arg);
    }
  }
  // The table options -all, -format and -color have no effect together with -apply.
  if (apply) {
    if (inputs.size() != 2 || out.empty()) {
      return Usage("-apply takes LIST DIFF and -o NEWLIST");
    }
    return Apply(inputs[0], inputs[1], out);
  }
  if (inputs.empty()) {
    return Usage("no list given");
  }
  std::string error;
  // Checked before any list is loaded, so a bad template fails without reading a file.
  if (!CheckFormat(options.format, &error)) {
    return Usage(error.c_str());
  }
  std::vector<SourceList> lists;
  for (const std::string& path : inputs) {
    // One list that cannot be loaded ends the run before any table is written.
    std::shared_ptr<const ListText> text = LoadListFile(path, &error);
    if (text == nullptr) {
      std::string message = "tolvane-nodelist: ";
      message += path;
      message += ": ";
      message += error;
      message += "\n";
      Say(stderr, message);
      return 1;
    }
    // Both kinds of slash count, so lists/net.txt and lists\net.txt are both reported as net.txt.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The parsed list takes over the text because its entries are views into it.
    lists.push_back(SourceList{name, ParseNodeList(std::move(text))});
  }
  // Comes before both loops' work: the reports and WriteTable take the lists in the order this
  // leaves.
  OrderByDate(&lists);
  for (const SourceList& source : lists) {
    Report(source);
  }
  TableStats stats;
  std::string table = WriteTable(lists, options, &stats);
  if (out.empty()) {
    // Here stdout carries the table alone; reports and the closing summary go to stderr, so the
    // output can be piped.
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size()) {
      return 1;
    }
  } else if (!WriteWholeFile(out, table, &error)) {
    Say(stderr, "tolvane-nodelist: " + error + "\n");
    return 1;
  }
  Say(stderr, "tolvane-nodelist: " + std::to_string(stats.netKeys) + " net keys, " +
                  std::to_string(stats.nodeKeys) + " node keys, " +
                  std::to_string(stats.pointKeys) + " point keys" +
                  (out.empty() ? std::string() : " in " + out) + "\n");
  return 0;
}
