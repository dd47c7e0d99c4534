/*
 * Ties a setting to the file and line it came from, and turns its text into what the terminal can
 * show. EntryInForce finds the file in the shared read log and the line in the scanned file, so
 * the log must still hold the load of the settings. ReadValue reads through the unrecorded path
 * and so leaves that log as it was.
 */
#include "query/check_context.h"

#include <vector>

#include "query/query_platform.h"
#include "query/read_log.h"
#include "query/settings_files.h"

#ifndef _WIN32
#include "platform/portable/codepage.h"
#endif

namespace tolvane::query {

const IniSection* FirstSection(const CheckedFile& file, const char* name) {
  for (const IniSection& section : file.Scan.Sections) {
    if (SameIniName(section.Name, name)) {
      return &section;
    }
  }
  return nullptr;
}

// Stops at the first section of that name: a key that stands only in a second section of the same
// name is not found.
const IniKey* FirstKey(const CheckedFile& file, const char* section, const std::string& key) {
  const IniSection* found = FirstSection(file, section);
  if (found == nullptr) {
    return nullptr;
  }
  for (const IniKey& line : found->Keys) {
    if (SameIniName(line.Name, key)) {
      return &line;
    }
  }
  return nullptr;
}

bool EntryInForce(const CheckContext& context, const char* key, const CheckedFile** file,
                  const IniKey** line) {
  SettingTry tries[kTryCapacity];
  uint32_t count = GroupTries(tries, kTryCapacity);
  SettingTry found{};
  if (!FindTry(tries, count, kAppSection, key, &found)) {
    return false;
  }
  const ProfileRead& answer = Answer(found);
  if (StateIn(answer.Role, answer) == KeyState::kAbsent) {
    return false;
  }
  *file = answer.Role == FileRole::kMain ? &context.Main : &context.Additional;
  *line = FirstKey(**file, kAppSection, key);
  // The outputs may be set even when this returns false, with a null line or one without a value,
  // so callers may use them only after true.
  return *line != nullptr && (*line)->HasValue;
}

FindingPlace At(const CheckedFile& file, int line) {
  return FindingPlace{file.Rank, file.Name, line};
}

std::string ShownCodePage(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  // Allows four UTF-8 bytes for each byte of text; the extra one keeps the buffer from being empty
  // for an empty text.
  std::vector<char> converted(text.size() * 4 + 1);
  uint32_t length =
      codepage::CodePageToUtf8(codepage::Active(), text.data(), static_cast<uint32_t>(text.size()),
                               converted.data(), static_cast<uint32_t>(converted.size()));
  return std::string(converted.data(), length);
#endif
}

std::string Shown(const CheckedFile& file, const std::string& text) {
  // Only a file scanned as plain bytes is still in the code page; converting any other would
  // garble it.
  if (file.Scan.Encoding != TextEncoding::kBytes) {
    return text;
  }
  return ShownCodePage(text);
}

std::string ReadValue(const CheckedFile& file, const char* section, const std::string& key,
                      unsigned capacity) {
  std::vector<char> buffer(capacity + 1);
  uint32_t count =
      ReadUnrecorded(file.Name.c_str(), section, key.c_str(), "", buffer.data(), capacity);
  return std::string(buffer.data(), count);
}

std::string KeyText(const CheckedFile& file, const IniKey& key) {
  if (!key.HasValue) {
    return Shown(file, key.Name);
  }
  return Shown(file, key.Name + "=" + key.Value);
}

}  // namespace tolvane::query
