// The nodelist parser, the place table, the nodediff and the zip reader on any bytes. The input
// is a list, then (after the first "\n==DIFF==\n", when there is one) a diff. Invariants: every
// entry and skipped line names a line of the list, in order; the table's header lines are
// comments without '=' and each key line of [City] is KEY=VALUE with a value the place search
// reads whole; a diff that applies gives a list whose first line's check value is that of the
// rest; the diff that copies the whole list gives the list back exactly when its check value
// holds; the zip reader answers on any bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nodelist/list_file.h"
#include "nodelist/node_diff.h"
#include "nodelist/node_list.h"
#include "nodelist/place_table.h"
#include "nodelist/zip_reader.h"

namespace {

using namespace tolvane::nodelist;

void CheckAt(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, #condition)

void CheckTable(const std::string& table) {
  std::vector<std::string> lines = SplitLines(table);
  bool inCity = false;
  for (const std::string& line : lines) {
    if (line == "[City]") {
      Check(!inCity);
      inCity = true;
      continue;
    }
    if (!inCity) {
      Check(!line.empty() && line[0] == ';' && line.find('=') == std::string::npos);
      continue;
    }
    size_t equals = line.find('=');
    Check(equals != std::string::npos && equals > 0);
    Check(line.size() - equals - 1 <= 198 && line.size() > equals + 1);
    Check(line[0] >= '0' && line[0] <= '9');
  }
  Check(inCity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string diffText;
  size_t split = input.find("\n==DIFF==\n");
  if (split != std::string::npos) {
    diffText = input.substr(split + 10);
    input.resize(split);
  }

  std::string content;
  std::string name;
  std::string error;
  if (UnpackFirstFile(input, &content, &name, &error)) {
    Check(LooksLikeZip(input) || !input.empty());
  }

  std::vector<std::string> lines = SplitLines(input);
  NodeList list = ParseNodeList(lines);
  uint32_t previous = 0;
  for (const Entry& entry : list.entries) {
    Check(entry.line > previous && entry.line <= lines.size());
    previous = entry.line;
    Check(entry.address.zone >= 0 && entry.address.net >= 0 && entry.address.node >= 0 &&
          entry.address.point >= 0);
  }
  previous = 0;
  for (const Problem& problem : list.problems) {
    Check(problem.line > previous && problem.line <= lines.size());
    previous = problem.line;
  }

  TableOptions options;
  options.colors["Down"] = "8";
  options.format = size % 2 == 0 ? "{location}" : "{system} {sysop} {address} {keyword}";
  options.all = size % 3 == 0;
  TableStats stats;
  CheckTable(WriteTable({SourceList{"LIST", list}}, options, &stats));

  if (!lines.empty()) {
    std::vector<std::string> copyAll = {lines[0]};
    if (lines.size() > 1) {
      copyAll.push_back("A1");
      copyAll.push_back(lines[0]);
      copyAll.push_back("D1");
      copyAll.push_back("C" + std::to_string(lines.size() - 1));
    } else {
      copyAll.push_back("C1");
    }
    std::string result;
    bool applied = ApplyDiff(lines, copyAll, &result, &error);
    bool holds = list.header.hasCrc && list.crcMatches;
    Check(applied == holds);
    if (applied) {
      Check(result == JoinList(lines));
    }
  }

  if (!diffText.empty()) {
    std::string result = "untouched";
    if (ApplyDiff(lines, SplitLines(diffText), &result, &error)) {
      NodeList made = ParseNodeList(SplitLines(result));
      Check(made.header.hasCrc && made.crcMatches);
      Check(!result.empty() && result.back() == '\x1a');
    } else {
      Check(result == "untouched" && !error.empty());
    }
  }
  return 0;
}
