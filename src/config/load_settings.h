// Loading of the command-line options and of section "App's" into the Settings record.
#pragma once

namespace tolvane {

// Runs once at start, after the Supervisor has set IniFile and AddIniFile to their start values.
void LoadSettings();

}  // namespace tolvane
