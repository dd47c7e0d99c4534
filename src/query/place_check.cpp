// The place table of -check: keys that no address can try, entries that a narrower key always
// answers before them, and the tags and notes of the places.
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "display/node_capture.h"
#include "query/check_context.h"
#include "query/query_platform.h"
#include "query/value_check.h"

namespace tolvane::query {

namespace {

// What a read of the place table stores at most, terminator included.
constexpr uint32_t kPlaceReadCapacity = 199;
// The capture reads 16 cells; a key with a wildcard may be one longer than the text it stands for.
constexpr size_t kCaptureCells = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at text[*at]; false when there is none.
bool Digits(const std::string& text, size_t* at) {
  size_t start = *at;
  while (*at < text.size() && IsDigit(text[*at])) {
    ++*at;
  }
  return *at > start;
}

// The forms that the search tries for zone:net/node.point: Z:N/F.P, Z:N/F.*, Z:N/F, Z:N/*, Z:N,
// Z:*, Z (each a run of digits) and *.
bool IsFallbackForm(const std::string& key) {
  if (key == "*") {
    return true;
  }
  size_t at = 0;
  const char separators[] = {':', '/', '.'};
  if (!Digits(key, &at)) {
    return false;
  }
  for (char separator : separators) {
    if (at == key.size()) {
      return true;
    }
    if (key[at] != separator) {
      return false;
    }
    ++at;
    if (at + 1 == key.size() && key[at] == '*') {
      return true;
    }
    if (!Digits(key, &at)) {
      return false;
    }
  }
  return at == key.size();
}

// Why no node address can try the key; empty when one can.
std::string NeverTried(const std::string& key) {
  if (IsFallbackForm(key)) {
    size_t limit = key.back() == '*' ? kCaptureCells + 1 : kCaptureCells;
    if (key.size() > limit) {
      return "it is longer than the 16 cells that the capture reads, so no address on the "
             "screen is that long";
    }
    return std::string();
  }
  std::string why =
      "it is not of a form that the search tries for an address zone:net/node.point "
      "(1:234/56.7, 1:234/56.*, 1:234/56, 1:234/*, 1:234, 1:*, 1 or *)";
  if (key.find(' ') != std::string::npos || key.find('\t') != std::string::npos) {
    return why + ": an address ends at the first blank";
  }
  if (!IsDigit(key[0])) {
    return why + ": every address begins with a digit";
  }
  size_t star = key.find('*');
  if (star != std::string::npos) {
    return why + ": a * stands only at the end, right after ':', '/' or '.'";
  }
  size_t slash = key.find('/');
  size_t colon = key.find(':');
  if (slash != std::string::npos && (colon == std::string::npos || colon > slash)) {
    return why + ": an address has its zone and ':' before the '/', as in 2:5020/1";
  }
  return why;
}

// The layered read of a key of the place table, as a search tries it.
bool Answers(const std::string& key) {
  char place[kPlaceReadCapacity];
  return ReadSettingText(kCitySection, key.c_str(), "", place, kPlaceReadCapacity) > 0;
}

// Where a key of the place table is in force: "FILE:LINE".
std::string WhereIs(const CheckContext& context, const std::string& key) {
  for (const CheckedFile* file : {&context.Main, &context.Additional}) {
    if (!file->Named) {
      continue;
    }
    const IniKey* line = FirstKey(*file, kCitySection, key);
    if (line != nullptr && line->HasValue) {
      return file->Name + ":" + std::to_string(line->Line);
    }
  }
  return std::string();
}

// The narrower key that a search always tries before this one, for Z:N (Z:N/*) and Z (Z:*);
// empty for any other key.
std::string NarrowerOf(const std::string& key) {
  if (!IsFallbackForm(key) || key.find('/') != std::string::npos || key.back() == '*') {
    return std::string();
  }
  return key + (key.find(':') != std::string::npos ? "/*" : ":*");
}

// A wider key that a narrower one always answers before: Z:N after Z:N/*, Z after Z:*.
void CheckHidden(const CheckContext& context, const PlaceEntry& entry) {
  const std::string& key = entry.Key->Name;
  std::string narrower = NarrowerOf(key);
  if (narrower.empty() || !Answers(key) || !Answers(narrower)) {
    return;
  }
  bool isNet = key.find(':') != std::string::npos;
  AddFinding(At(*entry.File, entry.Key->Line),
             "[City] " + key + " is never used: every address of " + (isNet ? "net " : "zone ") +
                 key + " tries " + narrower + " first, which answers (" +
                 WhereIs(context, narrower) + "); remove one of them");
}

}  // namespace

bool EverAnswers(const CheckContext&, const PlaceEntry& entry) {
  const std::string& key = entry.Key->Name;
  if (!NeverTried(key).empty()) {
    return false;
  }
  std::string narrower = NarrowerOf(key);
  return narrower.empty() || !Answers(narrower);
}

std::vector<PlaceEntry> PlacesInForce(const CheckContext& context) {
  std::vector<PlaceEntry> entries;
  for (const CheckedFile* file : {&context.Main, &context.Additional}) {
    if (!file->Named) {
      continue;
    }
    const IniSection* section = FirstSection(*file, kCitySection);
    if (section == nullptr) {
      continue;
    }
    for (const IniKey& key : section->Keys) {
      if (!key.HasValue || key.Name.empty() || key.Name[0] == ';' ||
          FirstKey(*file, kCitySection, key.Name) != &key) {
        continue;
      }
      if (file == &context.Additional) {
        char marker[4];
        ReadUnrecorded(context.Main.Name.c_str(), kCitySection, key.Name.c_str(), "\"", marker,
                       sizeof marker);
        if (std::string(marker) != "\"") {
          continue;  // the main file's line of this key is read instead
        }
      }
      entries.push_back(PlaceEntry{file, &key});
    }
  }
  return entries;
}

void CheckPlaceTable(const CheckContext& context) {
  for (const CheckedFile* file : {&context.Main, &context.Additional}) {
    const IniSection* section = file->Named ? FirstSection(*file, kCitySection) : nullptr;
    if (section == nullptr) {
      continue;
    }
    for (const IniKey& key : section->Keys) {
      if (!key.HasValue && key.Name[0] != ';') {
        AddFinding(At(*file, key.Line),
                   "[City] line \"" + Shown(*file, key.Name) +
                       "\" has no '=': the reader takes it as a key without a value, which gives "
                       "no place; write KEY=PLACE");
      }
    }
  }
  for (const PlaceEntry& entry : PlacesInForce(context)) {
    const CheckedFile& file = *entry.File;
    const IniKey& key = *entry.Key;
    std::string never = NeverTried(key.Name);
    if (!never.empty()) {
      AddFinding(At(file, key.Line), "[City] " + Shown(file, key.Name) + " can never be tried: " +
                                         never + "; write the key as one of those forms");
      continue;
    }
    CheckHidden(context, entry);
    std::string what = "[City] " + Shown(file, key.Name);
    std::string value = ReadValue(file, kCitySection, key.Name, kPlaceReadCapacity);
    CheckColorTag(file, key, what, value);
    CheckNoteInValue(file, key, what, value);
  }
}

}  // namespace tolvane::query
