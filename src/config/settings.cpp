#include "config/settings.h"

namespace tolvane {

namespace {

// Start values; the Supervisor and the loading of the settings fill in the rest.
constexpr Settings kStartSettings = {
    "",                  // IniFile
    "",                  // AddIniFile
    "",                  // CommandLine
    "",                  // AppDir
    "",                  // ExtraArgs
    "",                  // Caption
    0,                   // CaptionMode
    "->",                // Divider
    500,                 // RefreshTime
    44,                  // DispHdrNodeX
    kDefaultColor,       // Color
    35,                  // XCenter
    2,                   // CenterMode
    "",                  // MarginL
    0,                   // MarginLColor
    "",                  // MarginR
    0,                   // MarginRColor
    false,               // ChildSetupCut
    ChildSetup::kReady,  // ChildSetupProblem
    0,                   // ChildSetupLength
    false,               // RunGiven
};

}  // namespace

Settings settings = kStartSettings;

void ResetSettings() { settings = kStartSettings; }

}  // namespace tolvane
