#include "nodelist/place_table.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tolvane::nodelist {
namespace {

// The place search reads a value into 199 characters, its terminator included.
constexpr size_t kPlaceLimit = 198;

enum class Field {
  kLocation,
  kSystem,
  kSysop,
  kZone,
  kNet,
  kNode,
  kPoint,
  kAddress,
  kKeyword,
  kPhone,
  kSpeed,
  kFlags,
  kText  // a piece of the template's own text
};

const struct {
  const char* name;
  Field field;
} kFields[] = {
    {"location", Field::kLocation}, {"system", Field::kSystem},   {"sysop", Field::kSysop},
    {"zone", Field::kZone},         {"net", Field::kNet},         {"node", Field::kNode},
    {"point", Field::kPoint},       {"address", Field::kAddress}, {"keyword", Field::kKeyword},
    {"phone", Field::kPhone},       {"speed", Field::kSpeed},     {"flags", Field::kFlags}};

bool FindField(std::string_view name, Field* field) {
  for (const auto& known : kFields) {
    if (name == known.name) {
      *field = known.field;
      return true;
    }
  }
  return false;
}

// The template cut into its pieces once, and the color tags by keyword.
struct Piece {
  Field field;
  std::string text;
};

struct Template {
  std::vector<Piece> pieces;
  size_t fieldsWanted = 0;  // how many fields of the line, from the system name on, it uses
  std::string tags[static_cast<size_t>(Keyword::kPoint) + 1];
};

Template Compile(const TableOptions& options) {
  Template compiled;
  const std::string& format = options.format;
  size_t at = 0;
  while (at < format.size()) {
    size_t open = format.find('{', at);
    size_t close = open == std::string::npos ? open : format.find('}', open);
    Field field = Field::kText;
    if (close == std::string::npos ||
        !FindField(std::string_view(format).substr(open + 1, close - open - 1), &field)) {
      compiled.pieces.push_back(Piece{Field::kText, format.substr(at)});
      break;
    }
    if (open > at) {
      compiled.pieces.push_back(Piece{Field::kText, format.substr(at, open - at)});
    }
    compiled.pieces.push_back(Piece{field, std::string()});
    size_t wanted = field == Field::kSystem     ? 1
                    : field == Field::kLocation ? 2
                    : field == Field::kSysop    ? 3
                    : field == Field::kPhone    ? 4
                    : field == Field::kSpeed    ? 5
                    : field == Field::kFlags    ? 6
                                                : 0;
    compiled.fieldsWanted = std::max(compiled.fieldsWanted, wanted);
    at = close + 1;
  }
  for (const auto& [keyword, color] : options.colors) {
    for (size_t k = 0; k <= static_cast<size_t>(Keyword::kPoint); ++k) {
      if (keyword == KeywordName(static_cast<Keyword>(k))) {
        compiled.tags[k] = ";C:" + color;
      }
    }
  }
  return compiled;
}

// A number of at most five digits (as every part of an address is), without a temporary.
void AppendNumber(std::string* out, int32_t value) {
  char digits[12];
  size_t count = 0;
  auto rest = static_cast<uint32_t>(value < 0 ? 0 : value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < sizeof digits);
  while (count > 0) {
    out->push_back(digits[--count]);
  }
}

void AppendBlanked(std::string* out, std::string_view text) {
  size_t start = out->size();
  out->append(text);
  std::replace(out->begin() + static_cast<std::ptrdiff_t>(start), out->end(), '_', ' ');
}

void AppendAddress(std::string* out, const Address& a) {
  AppendNumber(out, a.zone);
  *out += ':';
  AppendNumber(out, a.net);
  *out += '/';
  AppendNumber(out, a.node);
  if (a.point != 0) {
    *out += '.';
    AppendNumber(out, a.point);
  }
}

void AppendField(std::string* out, const Entry& entry, const EntryFields& fields,
                 const Piece& piece) {
  switch (piece.field) {
    case Field::kLocation:
      AppendBlanked(out, fields.location);
      break;
    case Field::kSystem:
      AppendBlanked(out, fields.system);
      break;
    case Field::kSysop:
      AppendBlanked(out, fields.sysop);
      break;
    case Field::kZone:
      AppendNumber(out, entry.address.zone);
      break;
    case Field::kNet:
      AppendNumber(out, entry.address.net);
      break;
    case Field::kNode:
      AppendNumber(out, entry.address.node);
      break;
    case Field::kPoint:
      AppendNumber(out, entry.address.point);
      break;
    case Field::kAddress:
      AppendAddress(out, entry.address);
      break;
    case Field::kKeyword:
      *out += KeywordName(entry.keyword);
      break;
    case Field::kPhone:
      out->append(fields.phone);
      break;
    case Field::kSpeed:
      out->append(fields.speed);
      break;
    case Field::kFlags:
      out->append(fields.flags);
      break;
    case Field::kText:
      *out += piece.text;
      break;
  }
}

// The place text into *out (cleared first).
void MakePlace(const Entry& entry, const Template& compiled, std::string* out) {
  out->clear();
  EntryFields fields = FieldsOf(entry, compiled.fieldsWanted);
  for (const Piece& piece : compiled.pieces) {
    AppendField(out, entry, fields, piece);
  }
  for (char& c : *out) {
    if (c == '\r' || c == '\n') {
      c = ' ';
    }
  }
  // Blanks at the ends would go when the reader trims the value.
  size_t last = out->find_last_not_of(" \t");
  out->resize(last == std::string::npos ? 0 : last + 1);
  size_t first = out->find_first_not_of(" \t");
  if (first != 0 && first != std::string::npos) {
    out->erase(0, first);
  }
  const std::string& tag = compiled.tags[static_cast<size_t>(entry.keyword)];
  if (out->size() + tag.size() > kPlaceLimit) {
    out->resize(kPlaceLimit - std::min(kPlaceLimit, tag.size()));
  }
  *out += tag;
}

bool SameNet(const Address& a, const Address& b) { return a.zone == b.zone && a.net == b.net; }

bool StartsNet(Keyword keyword) {
  return keyword == Keyword::kZone || keyword == Keyword::kRegion || keyword == Keyword::kHost;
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

void AppendKey(std::string* out, const Address& address, bool net, const std::string& place) {
  if (place.empty()) {
    return;  // an empty value answers no search: the wider keys answer in its place
  }
  if (net) {
    AppendNumber(out, address.zone);
    *out += ':';
    AppendNumber(out, address.net);
    *out += "/*";
  } else {
    AppendAddress(out, address);
  }
  *out += '=';
  *out += place;
  *out += "\r\n";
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
    Field field{};
    std::string name = format.substr(at + 1, close - at - 1);
    if (!FindField(name, &field)) {
      *error = "unknown field {" + name + "} in the format";
      return false;
    }
    at = close + 1;
  }
  return true;
}

std::string PlaceText(const Entry& entry, const TableOptions& options) {
  std::string place;
  MakePlace(entry, Compile(options), &place);
  return place;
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
  // Every entry in address order; at the same address the last one given (the later list, or
  // the later line of one list) stays.
  // Every entry in address order; at the same address the last one given (the later list, or
  // the later line of one list) stays. Lists in address order already, as published lists mostly
  // are, need no sort.
  std::vector<const Entry*> entries;
  size_t total = 0;
  for (const SourceList& source : lists) {
    total += source.list.entries.size();
  }
  entries.reserve(total);
  bool ordered = true;
  for (const SourceList& source : lists) {
    for (const Entry& entry : source.list.entries) {
      ordered = ordered && (entries.empty() || entries.back()->address < entry.address);
      entries.push_back(&entry);
    }
  }
  if (!ordered) {
    // Sorted by the address packed into 64 bits (each part is at most 32767), then by the order
    // given, which keeps the sort stable.
    struct Ordered {
      uint64_t key;
      uint32_t sequence;
      const Entry* entry;
    };
    std::vector<Ordered> order;
    order.reserve(total);
    for (const Entry* entry : entries) {
      const Address& a = entry->address;
      uint64_t key = (static_cast<uint64_t>(a.zone) << 48) | (static_cast<uint64_t>(a.net) << 32) |
                     (static_cast<uint64_t>(a.node) << 16) | static_cast<uint64_t>(a.point);
      order.push_back(Ordered{key, static_cast<uint32_t>(order.size()), entry});
    }
    std::sort(order.begin(), order.end(), [](const Ordered& x, const Ordered& y) {
      return x.key != y.key ? x.key < y.key : x.sequence < y.sequence;
    });
    entries.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && order[i + 1].key == order[i].key) {
        continue;  // a later one at the same address stays
      }
      entries.push_back(order[i].entry);
    }
  }

  Template compiled = Compile(options);
  std::string out =
      Comment(" Place table made by tolvane-nodelist from these lists, oldest first:");
  for (const SourceList& source : lists) {
    out += Comment("   " + source.name + ": " + source.list.header.text);
  }
  out += Comment(" Made again from the lists, the same lists give the same file.");
  out += "[City]\r\n";
  out.reserve(out.size() + entries.size() * 24);

  std::string place;
  std::string netPlace;  // of the net being written; valid when hasNet
  std::string nodePlace;
  bool hasNet = false;
  Address node{-1, -1, -1, -1};  // the node whose place nodePlace holds
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = *entries[i];
    const Address& address = entry.address;
    if (i == 0 || !SameNet(address, entries[i - 1]->address)) {
      // A net's node 0 comes first in its net when the net has a line of its own.
      hasNet = address.node == 0 && address.point == 0 && StartsNet(entry.keyword);
      if (hasNet) {
        MakePlace(entry, compiled, &netPlace);
        AppendKey(&out, address, true, netPlace);
        ++stats->netKeys;
      }
    }
    MakePlace(entry, compiled, &place);
    if (address.point == 0) {
      node = address;
      nodePlace = place;
      if (options.all || !hasNet || place != netPlace) {
        AppendKey(&out, address, false, place);
        ++stats->nodeKeys;
      }
      continue;
    }
    const std::string* wider = nullptr;
    if (node.zone == address.zone && node.net == address.net && node.node == address.node) {
      wider = &nodePlace;
    } else if (hasNet) {
      wider = &netPlace;
    }
    if (options.all || wider == nullptr || *wider != place) {
      AppendKey(&out, address, false, place);
      ++stats->pointKeys;
    }
  }
  return out;
}

}  // namespace tolvane::nodelist
