// What tolvane-query says about the two settings files and about one key in each of them.
#pragma once

#include "query/query_platform.h"
#include "query/read_log.h"

namespace tolvane::query {

// Two lines: the main file and the additional file, each with its sections, or why it has none.
void DescribeFiles();

// The file that a role names: settings.IniFile or settings.AddIniFile (null for another file).
const char* FileOf(FileRole role);

// What the file of a role holds for the key of a read.
KeyState StateIn(FileRole role, const ProfileRead& read);

// Where the value of a layered read came from: "main" or "additional" when that file has the key,
// else "default".
const char* SourceOf(const SettingTry& attempt);

}  // namespace tolvane::query
