/*
 * Collects findings in one list for the whole program and writes them sorted, whatever order the
 * checks ran in. WriteFindings leaves the list filled, so ClearFindings has to come before a new
 * round of checks.
 */
#include "query/check_findings.h"

#include <algorithm>
#include <vector>

#include "query/report_output.h"

namespace tolvane::query {

namespace {

struct Finding {
  FindingPlace Place;
  std::string Text;
};

std::vector<Finding> findings;

}  // namespace

void ClearFindings() { findings.clear(); }

void AddFinding(const FindingPlace& place, const std::string& text) {
  findings.push_back(Finding{place, text});
}

int WriteFindings() {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.Place.Rank != b.Place.Rank) {
      return a.Place.Rank < b.Place.Rank;
    }
    return a.Place.Line < b.Place.Line;
  });
  for (const Finding& finding : findings) {
    std::string line =
        finding.Place.File.empty() ? std::string("tolvane-query") : finding.Place.File;
    if (finding.Place.Line > 0) {
      line += ":" + std::to_string(finding.Place.Line);
    }
    line += ": warning: " + finding.Text + "\n";
    Write(line.c_str());
  }
  auto count = static_cast<int>(findings.size());
  if (count == 0) {
    Write("no finding\n");
  } else {
    std::string summary = std::to_string(count) + (count == 1 ? " finding\n" : " findings\n");
    Write(summary.c_str());
  }
  return count;
}

}  // namespace tolvane::query
