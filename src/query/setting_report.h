// The settings as tolvane loads them: one key's layered value (-get) and the whole Settings record
// (-settings), each value with the file that gave it.
#pragma once

namespace tolvane::query {

// Writes the layered value of one key as text and as a number; true when a file has the key.
bool ExplainSetting(const char* section, const char* key);

// Writes every field of the Settings record as LoadSettings left it; iniGiven tells whether the
// main file came from -ini:.
void ExplainSettingsRecord(bool iniGiven);

}  // namespace tolvane::query
