#include "nodelist/place_table.h"

#include <algorithm>
#include <cstring>

namespace tolvane::nodelist {
namespace {

// The place search reads a value into 199 characters, its terminator included.
constexpr size_t kPlaceLimit = 198;

const char* const kFields[] = {"location", "system",  "sysop",   "zone",  "net",   "node",
                               "point",    "address", "keyword", "phone", "speed", "flags"};

std::string Blanks(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

std::string AddressText(const Address& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) {
    text += "." + std::to_string(a.point);
  }
  return text;
}

std::string FieldValue(const Entry& entry, const std::string& field) {
  if (field == "location") {
    return Blanks(entry.location);
  }
  if (field == "system") {
    return Blanks(entry.system);
  }
  if (field == "sysop") {
    return Blanks(entry.sysop);
  }
  if (field == "zone") {
    return std::to_string(entry.address.zone);
  }
  if (field == "net") {
    return std::to_string(entry.address.net);
  }
  if (field == "node") {
    return std::to_string(entry.address.node);
  }
  if (field == "point") {
    return std::to_string(entry.address.point);
  }
  if (field == "address") {
    return AddressText(entry.address);
  }
  if (field == "keyword") {
    return KeywordName(entry.keyword);
  }
  if (field == "phone") {
    return entry.phone;
  }
  if (field == "speed") {
    return entry.speed;
  }
  return entry.flags;  // "flags"
}

bool KnownField(const std::string& name) {
  for (const char* field : kFields) {
    if (name == field) {
      return true;
    }
  }
  return false;
}

// A key line of the table: its address ordered so that a net key comes before the net's nodes.
struct TableKey {
  Address address;
  bool net;
  bool operator<(const TableKey& other) const {
    if (address.zone != other.address.zone) {
      return address.zone < other.address.zone;
    }
    if (address.net != other.address.net) {
      return address.net < other.address.net;
    }
    if (net != other.net) {
      return net;
    }
    return address < other.address;
  }
};

std::string KeyText(const TableKey& key) {
  if (key.net) {
    return std::to_string(key.address.zone) + ":" + std::to_string(key.address.net) + "/*";
  }
  return AddressText(key.address);
}

// A comment line of the header: ';' and text with no '=' (a key line to the reader otherwise).
std::string Comment(const std::string& text) {
  std::string line = ";" + text;
  std::replace(line.begin(), line.end(), '=', '-');
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) {
      c = ' ';
    }
  }
  return line + "\r\n";
}

}  // namespace

bool CheckFormat(const std::string& format, std::string* error) {
  size_t at = 0;
  while ((at = format.find('{', at)) != std::string::npos) {
    size_t close = format.find('}', at);
    if (close == std::string::npos) {
      *error = "a '{' without its '}' in the format";
      return false;
    }
    std::string name = format.substr(at + 1, close - at - 1);
    if (!KnownField(name)) {
      *error = "unknown field {" + name + "} in the format";
      return false;
    }
    at = close + 1;
  }
  return true;
}

std::string PlaceText(const Entry& entry, const TableOptions& options) {
  std::string text;
  const std::string& format = options.format;
  for (size_t at = 0; at < format.size();) {
    size_t open = format.find('{', at);
    if (open == std::string::npos) {
      text.append(format, at, std::string::npos);
      break;
    }
    text.append(format, at, open - at);
    size_t close = format.find('}', open);
    if (close == std::string::npos) {
      text.append(format, open, std::string::npos);
      break;
    }
    text += FieldValue(entry, format.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  for (char& c : text) {
    if (c == '\r' || c == '\n') {
      c = ' ';
    }
  }
  // Blanks at the ends would go when the reader trims the value.
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::string tag;
  auto color = options.colors.find(KeywordName(entry.keyword));
  if (color != options.colors.end()) {
    tag = ";C:" + color->second;
  }
  if (text.size() + tag.size() > kPlaceLimit) {
    text.resize(kPlaceLimit - std::min(kPlaceLimit, tag.size()));
  }
  return text + tag;
}

void OrderByDate(std::vector<SourceList>* lists) {
  std::stable_sort(lists->begin(), lists->end(), [](const SourceList& a, const SourceList& b) {
    const ListHeader& x = a.list.header;
    const ListHeader& y = b.list.header;
    if (x.year != y.year) {
      return x.year < y.year;
    }
    if (x.day != y.day) {
      return x.day < y.day;
    }
    return a.name < b.name;
  });
}

std::string WriteTable(const std::vector<SourceList>& lists, const TableOptions& options,
                       TableStats* stats) {
  // The entries of every list, later lists over earlier ones at the same address.
  std::map<Address, const Entry*> entries;
  std::map<Address, const Entry*> nets;  // Z:N/0 of each zone, region and net line
  for (const SourceList& source : lists) {
    for (const Entry& entry : source.list.entries) {
      entries[entry.address] = &entry;
      if (entry.keyword == Keyword::kZone || entry.keyword == Keyword::kRegion ||
          entry.keyword == Keyword::kHost) {
        nets[Address{entry.address.zone, entry.address.net, 0, 0}] = &entry;
      }
    }
  }
  std::map<TableKey, std::string> keys;
  std::map<Address, std::string> netPlace;
  for (const auto& [address, entry] : nets) {
    std::string place = PlaceText(*entry, options);
    netPlace[address] = place;
    keys[TableKey{address, true}] = place;
    ++stats->netKeys;
  }
  // What the search gives an address without a key of its own: its node's place, or its net's.
  std::map<Address, std::string> nodePlace;
  for (const auto& [address, entry] : entries) {
    if (address.point != 0) {
      continue;
    }
    std::string place = PlaceText(*entry, options);
    nodePlace[address] = place;
    auto net = netPlace.find(Address{address.zone, address.net, 0, 0});
    if (options.all || net == netPlace.end() || net->second != place) {
      keys[TableKey{address, false}] = place;
      ++stats->nodeKeys;
    }
  }
  for (const auto& [address, entry] : entries) {
    if (address.point == 0) {
      continue;
    }
    std::string place = PlaceText(*entry, options);
    const std::string* wider = nullptr;
    auto node = nodePlace.find(Address{address.zone, address.net, address.node, 0});
    if (node != nodePlace.end()) {
      wider = &node->second;
    } else {
      auto net = netPlace.find(Address{address.zone, address.net, 0, 0});
      if (net != netPlace.end()) {
        wider = &net->second;
      }
    }
    if (options.all || wider == nullptr || *wider != place) {
      keys[TableKey{address, false}] = place;
      ++stats->pointKeys;
    }
  }
  std::string out =
      Comment(" Place table made by tolvane-nodelist from these lists, oldest first:");
  for (const SourceList& source : lists) {
    out += Comment("   " + source.name + ": " + source.list.header.text);
  }
  out += Comment(" Made again from the lists, the same lists give the same file.");
  out += "[City]\r\n";
  for (const auto& [key, place] : keys) {
    if (place.empty()) {
      continue;  // an empty value answers no search: the wider keys answer in its place
    }
    out += KeyText(key);
    out += '=';
    out += place;
    out += "\r\n";
  }
  return out;
}

}  // namespace tolvane::nodelist
