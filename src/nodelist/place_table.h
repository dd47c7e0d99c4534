// The place table made of parsed lists: a net key "Z:N/*" for every zone, region and net, a node
// key "Z:N/n" where the node's place differs from its net's, a point key "Z:N/n.p" where it
// differs from its node's (the wildcard search of the place table gives the rest), each place
// made from a template, and the whole written as an INI file with a [City] section.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "nodelist/node_list.h"

namespace tolvane::nodelist {

struct TableOptions {
  std::string format = "{location}";          // the place template
  std::map<std::string, std::string> colors;  // keyword (as written, "" for none) -> color number
  bool all = false;                           // a key for every entry
};

// One list given to the table, with the name it was read from.
struct SourceList {
  std::string name;
  NodeList list;
};

// The place text of an entry: the template with {location}, {system}, {sysop}, {zone}, {net},
// {node}, {point}, {address}, {keyword}, {phone}, {speed} and {flags} filled in, underscores as
// blanks, a color tag (";C:n") when the options give the keyword a color, all cut to what the
// place search reads (198 characters, the tag kept whole).
std::string PlaceText(const Entry& entry, const TableOptions& options);

// Whether the template is well formed: every '{' opens a known field. Names the fault otherwise.
bool CheckFormat(const std::string& format, std::string* error);

// Orders the lists by the date of their first line (year, then day number), oldest first; the
// name decides between equal dates, so that the order never depends on how they were given.
void OrderByDate(std::vector<SourceList>* lists);

struct TableStats {
  size_t netKeys = 0;
  size_t nodeKeys = 0;
  size_t pointKeys = 0;
};

// The INI text of the table, CR LF lines: a header comment naming the lists and their first
// lines, then [City] with the keys in address order. Where lists give the same address, the
// later list (by date) wins.
std::string WriteTable(const std::vector<SourceList>& lists, const TableOptions& options,
                       TableStats* stats);

}  // namespace tolvane::nodelist
