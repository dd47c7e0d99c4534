/*
 * Explains where settings values came from by pairing them with the log of raw reads.
 * ExplainSetting clears the log, makes one text and one number read of a key and interprets
 * exactly those. ExplainSettingsRecord makes no reads of its own: it looks up, for the fields of
 * the global settings, what the load left in the log. It must therefore run after the load and
 * before any ExplainSetting, which would wipe those entries.
 */
#include "query/setting_report.h"

#include <cstring>

#include "common/text.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "query/read_log.h"
#include "query/report_output.h"
#include "query/settings_files.h"

namespace tolvane::query {

namespace {

constexpr char kAppSection[] = "App's";
constexpr uint32_t kValueCapacity = 1024;
constexpr uint32_t kLabelWidth = 17;
constexpr uint32_t kFieldWidth = 14;

// What one file holds for the key: its value as the text read got it, or why it gave none.
void WriteState(FileRole role, const SettingTry& textTry) {
  // The first read of the try supplies the section and key for StateIn, and for the main file also
  // the value shown.
  const ProfileRead& first = readLog.Reads[textTry.First];
  WriteLabel(0, RoleName(role), kLabelWidth);
  if (role == FileRole::kAdditional && settings.AddIniFile[0] == '\0') {
    Write("none named\n");
    return;
  }
  switch (StateIn(role, first)) {
    case KeyState::kAbsent:
      Write("has no such key\n");
      return;
    case KeyState::kEmpty:
      Write("has it empty\n");
      return;
    case KeyState::kValue:
      break;
  }
  // The value comes from the log, whose copy has room for 264 bytes, while the "text" line of the
  // report has room for 1024. A long value can therefore look shorter here.
  if (role == FileRole::kMain) {
    WriteQuoted(first.Result);
    Write("\n");
  } else if (ReadAdditional(textTry)) {
    WriteQuoted(Answer(textTry).Result);
    Write("\n");
  } else {
    Write("has it (the main file's value comes first)\n");
  }
}

// The start of a field line of -settings.
void Field(const char* name) { WriteLabel(0, name, kFieldWidth); }

void Source(const char* source) {
  Write("  [");
  Write(source);
  Write("]\n");
}

// The source of a field read through the layered store, or "not read".
const char* KeySource(const SettingTry* tries, uint32_t count, const char* key, SettingTry* found) {
  // Matches section and key by exact spelling, so a field's name here must be the key as it was
  // logged.
  return FindTry(tries, count, kAppSection, key, found) ? SourceOf(*found) : "not read";
}

void TextField(const SettingTry* tries, uint32_t count, const char* name, const char* value) {
  SettingTry found{};
  Field(name);
  WriteQuoted(value);
  Source(KeySource(tries, count, name, &found));
}

void NumberField(const SettingTry* tries, uint32_t count, const char* name, int32_t value,
                 const char* meaning) {
  SettingTry found{};
  Field(name);
  WriteNumber(value);
  if (meaning != nullptr) {
    Write(" (");
    Write(meaning);
    Write(")");
  }
  Source(KeySource(tries, count, name, &found));
}

const char* CaptionModeMeaning(int32_t mode) {
  switch (mode) {
    case 1:
      return "prefix";
    case 2:
      return "whole title";
    case 3:
      return "suffix";
    default:
      return "not shown";
  }
}

const char* CenterModeMeaning(int32_t mode) {
  switch (mode) {
    case 1:
      return "the line starts at XCenter";
    case 3:
      return "the line ends just before XCenter";
    default:
      return "the line is centered on XCenter";
  }
}

// A margin and its color: the tag's color when the text read was longer than what stayed.
void MarginFields(const SettingTry* tries, uint32_t count, const char* name, const char* text,
                  const char* colorName, Attribute color) {
  SettingTry found{};
  bool read = FindTry(tries, count, kAppSection, name, &found);
  const char* source = read ? SourceOf(found) : "not read";
  // The log keeps the count that the read returned, while text is what remained in the settings. A
  // count of 10 against 7 remaining characters means a tag was taken off; 7 against 7 means none.
  // The test of read comes first because found is not filled without a match.
  bool tagged = read && Answer(found).Count > TextLength(text);
  Field(name);
  WriteQuoted(text);
  Source(source);
  Field(colorName);
  WriteColor(color);
  Source(tagged ? "its color tag" : "Color: no color tag");
}

}  // namespace

bool ExplainSetting(const char* section, const char* key) {
  // The tries are picked by position below, so entries from earlier reads would be mistaken for
  // this key's.
  ClearReadLog();
  char text[kValueCapacity];
  // The text read must come before the number read: the first try is taken as the text and the
  // last as the number.
  ReadSettingText(section, key, "", text, kValueCapacity);
  int32_t number = ReadSettingInt(section, key, 0);

  // Each try holds at least one read, so an array as large as the log has room for every try.
  SettingTry tries[kTryCapacity];
  uint32_t count = GroupTries(tries, kTryCapacity);
  // With fewer than two tries, the text and number reads cannot be told apart, and with none the
  // elements used below would not be filled.
  if (count < 2) {
    Write("the reads were not recorded\n");
    return false;
  }
  const SettingTry& textTry = tries[0];
  const SettingTry& numberTry = tries[count - 1];

  WriteLabel(0, "section", kLabelWidth);
  WriteCodePage(section);
  Write("\n");
  WriteLabel(0, "key", kLabelWidth);
  WriteCodePage(key);
  Write("\n");
  WriteState(FileRole::kMain, textTry);
  WriteState(FileRole::kAdditional, textTry);
  if (std::strcmp(section, kAppSection) == 0 && std::strcmp(key, "AddIniFile") == 0) {
    Write("note             tolvane reads AddIniFile from the main file alone\n");
  }

  const char* textSource = SourceOf(textTry);
  WriteLabel(0, "text", kLabelWidth);
  WriteQuoted(text);
  Source(textSource);
  WriteLabel(0, "number", kLabelWidth);
  WriteNumber(number);
  Source(SourceOf(numberTry));
  if (StateIn(FileRole::kMain, readLog.Reads[textTry.First]) == KeyState::kEmpty) {
    Write("note             an empty value reads as no number: the next file or the default\n");
  }
  // The text read alone decides the result; where the number came from plays no part.
  return std::strcmp(textSource, "default") != 0;
}

void ExplainSettingsRecord(bool iniGiven) {
  SettingTry tries[kTryCapacity];
  uint32_t count = GroupTries(tries, kTryCapacity);
  // Shared scratch for the lookups below. A failed lookup leaves the previous match in it, so its
  // content counts only right after a successful one.
  SettingTry found{};

  Field("IniFile");
  WriteQuoted(settings.IniFile);
  Source(iniGiven ? "-ini: option" : "default");
  TextField(tries, count, "AddIniFile", settings.AddIniFile);

  Field("CommandLine");
  WriteQuoted(settings.CommandLine);
  Write("  [");
  Write(KeySource(tries, count, "CommandLine", &found));
  Write(", then a blank and ExtraArgs]\n");
  TextField(tries, count, "AppDir", settings.AppDir);
  Field("ExtraArgs");
  WriteQuoted(settings.ExtraArgs);
  Source("no -cml: option");

  Field("Caption");
  // Quoted by hand because WriteQuoted would treat the caption as console code page text, while it
  // is already in the title's.
  Write("\"");
  WriteTitleText(settings.Caption);
  Write("\"");
  Source(KeySource(tries, count, "Caption", &found));
  // A missing try is taken to mean that the mode was not read for lack of a caption; the number
  // printed then is just what the settings hold.
  if (FindTry(tries, count, kAppSection, "CaptionMode", &found)) {
    NumberField(tries, count, "CaptionMode", settings.CaptionMode,
                CaptionModeMeaning(settings.CaptionMode));
  } else {
    Field("CaptionMode");
    WriteNumber(settings.CaptionMode);
    Write(" (not shown)");
    Source("not read: Caption is empty");
  }

  TextField(tries, count, "Divider", settings.Divider);

  Field("RefreshTime");
  WriteNumber(settings.RefreshTime);
  Write(" ms");
  // The number that was read is only in the log, since the settings hold the value in force. A
  // logged 50 adds "50 is below 100, so 500" after the source; a logged 100 takes the plain
  // branch.
  if (FindTry(tries, count, kAppSection, "RefreshTime", &found) && Answer(found).Value < 100) {
    Write("  [");
    Write(SourceOf(found));
    Write(": ");
    WriteNumber(Answer(found).Value);
    Write(" is below 100, so 500]\n");
  } else {
    Source(KeySource(tries, count, "RefreshTime", &found));
  }
  NumberField(tries, count, "DispHdrNodeX", settings.DispHdrNodeX, "column of rows 2 and 3");

  Field("Color");
  WriteColor(settings.Color);
  Source(KeySource(tries, count, "Color", &found));
  NumberField(tries, count, "XCenter", settings.XCenter, nullptr);
  NumberField(tries, count, "CenterMode", settings.CenterMode,
              CenterModeMeaning(settings.CenterMode));

  // Each call writes two lines, the margin and its color, because both sources hang on the same
  // logged read.
  MarginFields(tries, count, "MarginL", settings.MarginL, "MarginLColor", settings.MarginLColor);
  MarginFields(tries, count, "MarginR", settings.MarginR, "MarginRColor", settings.MarginRColor);

  Field("ChildSetupCut");
  Write(settings.ChildSetupCut ? "yes: a value did not fit, tolvane would not start the child"
                               : "no");
  Write("\n");
}

}  // namespace tolvane::query
