/*
 * Prints the report lines on the two settings files and tells which of them a setting came from.
 * For each file DescribeFile lists the sections, or says that it found none. SourceOf takes the
 * read that answered a layered lookup, has StateIn probe that read's file for the key, and turns
 * the state into a role name or "default". The paths come from the shared settings record, so
 * IniFile and AddIniFile have to be filled in before these functions run.
 */
#include "query/settings_files.h"

#include "common/text.h"
#include "config/settings.h"
#include "query/report_output.h"

namespace tolvane::query {

namespace {

constexpr uint32_t kSectionListCapacity = 4096;
constexpr uint32_t kFileLabelWidth = 17;

bool HasDirectoryPart(const char* file) {
  for (const char* c = file; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') {
      return true;
    }
  }
  return false;
}

void DescribeFile(const char* label, const char* file) {
  WriteLabel(0, label, kFileLabelWidth);
  WriteCodePage(file);
  char sections[kSectionListCapacity];
  uint32_t count = ListSections(file, sections, kSectionListCapacity);
  if (count == 0) {
    Write(" (no section: the file is missing, empty or unreadable)");
#ifdef _WIN32
    if (!HasDirectoryPart(file)) {
      Write(
          "\n                 a name without a directory is looked for in the Windows directory;"
          " write .\\");
      WriteCodePage(file);
      Write(" for the current one");
    }
#else
    (void)HasDirectoryPart;
#endif
    Write("\n");
    return;
  }
  Write(" (sections: ");
  // The names lie one behind the other, each with its own terminator, so i moves on by the length
  // plus one: a name of five characters at 0 puts the next at 6. An empty name ends the list
  // before count does.
  for (uint32_t i = 0; i < count && sections[i] != '\0';) {
    if (i > 0) {
      Write(", ");
    }
    WriteCodePage(sections + i);
    i += TextLength(sections + i) + 1;
  }
  Write(")\n");
}

}  // namespace

void DescribeFiles() {
  DescribeFile("main file", settings.IniFile);
  if (settings.AddIniFile[0] == '\0') {
    WriteLabel(0, "additional file", kFileLabelWidth);
    Write("none (the main file names no AddIniFile)\n");
  } else {
    DescribeFile("additional file", settings.AddIniFile);
  }
}

const char* FileOf(FileRole role) {
  switch (role) {
    case FileRole::kMain:
      return settings.IniFile;
    case FileRole::kAdditional:
      return settings.AddIniFile;
    case FileRole::kOther:
      break;
  }
  return nullptr;
}

KeyState StateIn(FileRole role, const ProfileRead& read) {
  const char* file = FileOf(role);
  // An empty AddIniFile means that there is no additional file, so the key is absent without a
  // probe.
  if (file == nullptr || (role == FileRole::kAdditional && file[0] == '\0')) {
    return KeyState::kAbsent;
  }
  return ProbeKey(file, read.Section, read.Key);
}

const char* SourceOf(const SettingTry& attempt) {
  const ProfileRead& answer = Answer(attempt);
  KeyState state = StateIn(answer.Role, answer);
  // A number reads as its default from an empty value, as from no value.
  bool fromFile =
      answer.Kind == ReadKind::kText ? state != KeyState::kAbsent : state == KeyState::kValue;
  return fromFile ? RoleName(answer.Role) : "default";
}

}  // namespace tolvane::query
