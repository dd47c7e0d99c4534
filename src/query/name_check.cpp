// The names of -check: sections and keys that tolvane never reads, with the nearest name it
// knows, keys given twice, sections given twice, and lines before the first section.
#include <algorithm>
#include <string>
#include <vector>

#include "query/check_context.h"

namespace tolvane::query {

namespace {

// Compares the section and key names of each scanned file with the names in these tables and
// reports those that have no effect. CheckNames runs CheckFile on the main file and then on the
// additional one, if one is named. CheckFile walks the sections in file order and remembers the
// first of each name; only a known section seen for the first time has its keys checked, by
// CheckTwice and CheckUnknownKey. Nearest supplies the suggestion for an unknown name through
// Distance. A key added to tolvane has to be added here too, or it is reported as unknown.
constexpr const char* kAppKeys[] = {
    "AddIniFile",   "CommandLine", "AppDir",  "Caption",    "CaptionMode", "Divider", "RefreshTime",
    "DispHdrNodeX", "Color",       "XCenter", "CenterMode", "MarginL",     "MarginR",
};
constexpr const char* kSections[] = {kAppSection, kCitySection};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The edit distance of two names, ignoring the case of ASCII letters.
size_t Distance(const std::string& a, const std::string& b) {
  // A single row stands in for the full table: row[j] is the cost of turning the letters of a
  // handled so far into the first j letters of b. It starts as 0, 1, 2 and so on, the cost of
  // inserting j letters into nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten: it is the cost from the previous round, needed here
      // for a deletion and in the next step as the diagonal for a replacement. "Divder" against
      // "Divider" comes to 1, one insertion.
      size_t above = row[j];
      size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name nearest to name, or null when none is near: at most a third of its letters
// differ (at least two may).
template <size_t N>
const char* Nearest(const std::string& name, const char* const (&known)[N]) {
  const char* best = nullptr;
  size_t bestDistance = 0;
  for (const char* candidate : known) {
    size_t distance = Distance(name, candidate);
    // The strict comparison lets the earlier table entry win a tie: "MarginX" is 1 away from both
    // MarginL and MarginR, and MarginL is suggested.
    if (best == nullptr || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // The third is taken from the known name, not from the one in the file: CommandLine has 11
  // letters and allows 3 changes, City would allow 1 and gets the minimum of 2. best cannot be
  // null here, as an array has at least one element.
  size_t limit = std::max<size_t>(2, std::string(best).size() / 3);
  return bestDistance <= limit ? best : nullptr;
}

bool IsNote(const IniKey& key) { return !key.Name.empty() && key.Name[0] == ';'; }

// The verb is part of the result so that it agrees with the count; callers append " ignored".
// Notes are not counted, and an empty section gives "its 0 keys are".
std::string CountOfKeys(const IniSection& section) {
  size_t count = 0;
  for (const IniKey& key : section.Keys) {
    count += IsNote(key) ? 0 : 1;
  }
  return count == 1 ? std::string("its 1 key is") : "its " + std::to_string(count) + " keys are";
}

bool IsKnownAppKey(const std::string& name) {
  for (const char* known : kAppKeys) {
    if (SameIniName(name, known)) {
      return true;
    }
  }
  return false;
}

void CheckUnknownKey(const CheckedFile& file, const IniKey& key) {
  std::string text = Shown(file, key.Name) + " is no key of [App's] that tolvane reads";
  // A line such as "=5" has an empty name; index 0 of an empty string is then the terminating NUL,
  // so the test is simply false.
  if (key.Name[0] == '#') {
    AddFinding(At(file, key.Line),
               text +
                   ": the reader takes a line beginning with # as a key, not as a note; begin "
                   "notes with ;");
    return;
  }
  text += ", so the line is ignored";
  const char* nearest = Nearest(key.Name, kAppKeys);
  if (nearest != nullptr) {
    text += std::string("; did you mean ") + nearest + "?";
  } else {
    text += "; the keys of [App's] are listed in tolvane-query(1)";
  }
  AddFinding(At(file, key.Line), text);
}

// Keys of the section given before: the reader takes the first line of a name.
void CheckTwice(const CheckedFile& file, const IniSection& section) {
  for (size_t i = 0; i < section.Keys.size(); ++i) {
    const IniKey& key = section.Keys[i];
    if (IsNote(key)) {
      continue;
    }
    for (size_t j = 0; j < i; ++j) {
      if (SameIniName(section.Keys[j].Name, key.Name)) {
        AddFinding(At(file, key.Line),
                   "[" + Shown(file, section.Name) + "] " + Shown(file, key.Name) +
                       " is given again (first at line " + std::to_string(section.Keys[j].Line) +
                       "): the reader takes the first one, so " + KeyText(file, key) +
                       " is ignored; remove one of them");
        break;
      }
    }
  }
}

void CheckFile(const CheckedFile& file, bool isMain) {
  for (const IniKey& key : file.Scan.TopKeys) {
    if (!IsNote(key)) {
      AddFinding(At(file, key.Line),
                 KeyText(file, key) +
                     " stands before the first section: the reader never reads it; put it "
                     "under [App's] or [City]");
    }
  }
  // Holds pointers into file.Scan.Sections, which stay valid because the scan is not changed
  // during the walk.
  std::vector<const IniSection*> seen;
  for (const IniSection& section : file.Scan.Sections) {
    const IniSection* first = nullptr;
    for (const IniSection* earlier : seen) {
      if (SameIniName(earlier->Name, section.Name)) {
        first = earlier;
        break;
      }
    }
    bool known = SameIniName(section.Name, kAppSection) || SameIniName(section.Name, kCitySection);
    // Tested before the repeat, so an unknown section given twice is reported as unknown both
    // times.
    if (!known) {
      std::string text = "[" + Shown(file, section.Name) +
                         "] is no section that tolvane reads, so " + CountOfKeys(section) +
                         " ignored";
      const char* nearest = Nearest(section.Name, kSections);
      text += nearest != nullptr ? std::string("; did you mean [") + nearest + "]?"
                                 : std::string("; its sections are [App's] and [City]");
      AddFinding(At(file, section.Line), text);
    } else if (first != nullptr) {
      AddFinding(At(file, section.Line),
                 "[" + Shown(file, section.Name) + "] is given again (first at line " +
                     std::to_string(first->Line) + "): the reader reads only the first one, so " +
                     CountOfKeys(section) + " ignored; move them into the first one");
    } else {
      CheckTwice(file, section);
      if (SameIniName(section.Name, kAppSection)) {
        for (const IniKey& key : section.Keys) {
          if (!IsNote(key) && !IsKnownAppKey(key.Name)) {
            CheckUnknownKey(file, key);
          }
          // AddIniFile is in kAppKeys and so passes the test above; in the additional file it
          // needs this finding of its own.
          if (!isMain && SameIniName(key.Name, "AddIniFile")) {
            AddFinding(At(file, key.Line),
                       "AddIniFile in the additional file is never read: only the main file "
                       "names an additional file, and there is no third; remove it, or move "
                       "the keys of that file here");
          }
        }
      }
    }
    if (first == nullptr) {
      seen.push_back(&section);
    }
  }
}

}  // namespace

void CheckNames(const CheckContext& context) {
  CheckFile(context.Main, true);
  if (context.Additional.Named) {
    CheckFile(context.Additional, false);
  }
}

}  // namespace tolvane::query
