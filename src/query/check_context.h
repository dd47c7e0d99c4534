// What the checks of -check share: the two settings files as scanned, where each finding about
// them goes, and the texts of the settings shown in the terminal's characters.
#pragma once

#include <string>
#include <vector>

#include "query/check_findings.h"
#include "query/ini_scan.h"

namespace tolvane::query {

constexpr char kAppSection[] = "App's";
constexpr char kCitySection[] = "City";

struct CheckedFile {
  std::string Name;  // as the settings name it
  IniScan Scan;
  int Rank;
  bool Named;  // false: no such file (the additional file when AddIniFile is empty)
};

struct CheckContext {
  CheckedFile Main;
  CheckedFile Additional;
  int Columns;  // the width of the screen that -cols gives
};

// The first section of that name, as the reader takes it; null when the file has none.
const IniSection* FirstSection(const CheckedFile& file, const char* name);

// The first line of the key in the first section of that name; null when there is none.
const IniKey* FirstKey(const CheckedFile& file, const char* section, const std::string& key);

// The entry that gave a setting of [App's] its value when the settings were loaded: the file
// and the key line; false for a default.
bool EntryInForce(const CheckContext& context, const char* key, const CheckedFile** file,
                  const IniKey** line);

FindingPlace At(const CheckedFile& file, int line);

// A key line's text as the file spells it, in the terminal's characters.
std::string Shown(const CheckedFile& file, const std::string& text);

// Code page text (what the reader returns) in the terminal's characters.
std::string ShownCodePage(const std::string& text);

// A value read by the real reader of the platform, not recorded: the value of the key in one file
// as text (quotes taken off), cut to capacity - 1 characters.
std::string ReadValue(const CheckedFile& file, const char* section, const std::string& key,
                      unsigned capacity);

// "NAME=VALUE" of a key line, shown.
std::string KeyText(const CheckedFile& file, const IniKey& key);

// An entry of the place table that a search can answer with: the first line of its key in the
// first [City] of its file, with a value, and not overridden by the main file.
struct PlaceEntry {
  const CheckedFile* File;
  const IniKey* Key;
};
std::vector<PlaceEntry> PlacesInForce(const CheckContext& context);

// Whether some address can get its place from the entry: a form that the search tries, and no
// narrower key that always answers first.
bool EverAnswers(const CheckContext& context, const PlaceEntry& entry);

// The checks, each adding its findings.
void CheckFiles(const CheckContext& context);
void CheckNames(const CheckContext& context);
void CheckAppValues(const CheckContext& context);
void CheckPlaceTable(const CheckContext& context);
void CheckStatusLine(const CheckContext& context);
void CheckChildSetup(const CheckContext& context);

}  // namespace tolvane::query
