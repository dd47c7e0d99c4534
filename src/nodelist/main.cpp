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

constexpr size_t kProblemsShown = 20;

const char kUsage[] =
    "usage: tolvane-nodelist [-o FILE] [-all] [-format TEMPLATE] [-color KEYWORD=COLOR]... "
    "LIST...\n"
    "       tolvane-nodelist -apply LIST DIFF -o NEWLIST\n"
    "       tolvane-nodelist -version | -help\n"
    "Lists and diffs may be plain text or zip archives. TEMPLATE fields: {location} {system}\n"
    "{sysop} {zone} {net} {node} {point} {address} {keyword} {phone} {speed} {flags}.\n"
    "KEYWORD is Zone, Region, Host, Hub, Pvt, Hold, Down, Point, or empty for a plain node.\n";

int Usage(const char* why) {
  if (why != nullptr) {
    std::fprintf(stderr, "tolvane-nodelist: %s\n", why);
  }
  std::fputs(kUsage, stderr);
  return 2;
}

int Apply(const std::string& listPath, const std::string& diffPath, const std::string& outPath) {
  std::string list;
  std::string diff;
  std::string error;
  if (!ReadListFile(listPath, &list, &error)) {
    std::fprintf(stderr, "tolvane-nodelist: %s: %s\n", listPath.c_str(), error.c_str());
    return 1;
  }
  if (!ReadListFile(diffPath, &diff, &error)) {
    std::fprintf(stderr, "tolvane-nodelist: %s: %s\n", diffPath.c_str(), error.c_str());
    return 1;
  }
  std::string result;
  if (!ApplyDiff(SplitLines(list), SplitLines(diff), &result, &error)) {
    std::fprintf(stderr, "tolvane-nodelist: %s on %s: %s; nothing written\n", diffPath.c_str(),
                 listPath.c_str(), error.c_str());
    return 1;
  }
  if (!WriteWholeFile(outPath, result, &error)) {
    std::fprintf(stderr, "tolvane-nodelist: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> lines = SplitLines(result);
  std::fprintf(stderr, "tolvane-nodelist: wrote %s (%zu lines, check value %s verified)\n",
               outPath.c_str(), lines.size(), lines[0].substr(lines[0].rfind(':') + 1).c_str());
  return 0;
}

void Report(const SourceList& source) {
  const NodeList& list = source.list;
  std::fprintf(stderr, "%s: %zu entries, %zu lines skipped; %s\n", source.name.c_str(),
               list.entries.size(), list.problems.size(),
               !list.header.hasCrc ? "no check value in the first line"
               : list.crcMatches   ? "check value verified"
                                   : "check value does NOT match (edited or damaged list?)");
  for (size_t i = 0; i < list.problems.size() && i < kProblemsShown; ++i) {
    std::fprintf(stderr, "%s:%u: skipped: %s\n", source.name.c_str(), list.problems[i].line,
                 list.problems[i].reason.c_str());
  }
  if (list.problems.size() > kProblemsShown) {
    std::fprintf(stderr, "%s: ... and %zu more skipped lines\n", source.name.c_str(),
                 list.problems.size() - kProblemsShown);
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
      std::string color = equals == std::string::npos ? "" : pair.substr(equals + 1);
      if (color.empty() || color.find_first_not_of("0123456789") != std::string::npos) {
        return Usage("-color needs KEYWORD=NUMBER");
      }
      options.colors[pair.substr(0, equals)] = color;
    } else if (arg == "-apply") {
      apply = true;
    } else if (arg == "-version" || arg == "--version") {
      std::printf("tolvane-nodelist %s\n", TOLVANE_VERSION);
      return 0;
    } else if (arg == "-help" || arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return Usage(("unknown option " + arg).c_str());
    } else {
      inputs.push_back(arg);
    }
  }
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
  if (!CheckFormat(options.format, &error)) {
    return Usage(error.c_str());
  }
  std::vector<SourceList> lists;
  for (const std::string& path : inputs) {
    std::string text;
    if (!ReadListFile(path, &text, &error)) {
      std::fprintf(stderr, "tolvane-nodelist: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    lists.push_back(SourceList{name, ParseNodeList(SplitLines(text))});
  }
  OrderByDate(&lists);
  for (const SourceList& source : lists) {
    Report(source);
  }
  TableStats stats;
  std::string table = WriteTable(lists, options, &stats);
  if (out.empty()) {
    std::fwrite(table.data(), 1, table.size(), stdout);
  } else if (!WriteWholeFile(out, table, &error)) {
    std::fprintf(stderr, "tolvane-nodelist: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tolvane-nodelist: %zu net keys, %zu node keys, %zu point keys%s%s\n",
               stats.netKeys, stats.nodeKeys, stats.pointKeys, out.empty() ? "" : " in ",
               out.c_str());
  return 0;
}
