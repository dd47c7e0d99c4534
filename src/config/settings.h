// The Settings record: every setting and derived value, filled once at start and read by all.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane {

// Capacities of the text fields, terminator included.
constexpr uint32_t kIniFileCapacity = 780;
constexpr uint32_t kCommandLineCapacity = 264;
constexpr uint32_t kAppDirCapacity = 260;
constexpr uint32_t kExtraArgsCapacity = 780;
constexpr uint32_t kCaptionCapacity = 280;
constexpr uint32_t kDividerCapacity = 280;
constexpr uint32_t kMarginCapacity = 280;

// What a settings read stores at most into some of them, terminator included.
constexpr uint32_t kPathReadCapacity = 260;

// Why the child's command line or directory is not fit to start; kReady when it is.
enum class ChildSetup : uint8_t {
  kReady,
  kRunValueCut,         // the "-run:" value is longer than CommandLine holds
  kExtraArgsCut,        // the "-cml:" value is longer than ExtraArgs holds
  kCommandLineTooLong,  // CommandLine with the blank and ExtraArgs does not fit
  kAppDirTooLong,       // the directory of the "-run:" program does not fit AppDir
  kCommandLineKeyCut,   // the CommandLine key is longer than its read stores
  kAppDirKeyCut,        // the AppDir key is longer than its read stores
};

struct Settings {
  char IniFile[kIniFileCapacity];          // main settings file
  char AddIniFile[kIniFileCapacity];       // additional settings file; empty: none
  char CommandLine[kCommandLineCapacity];  // the child's command line, ExtraArgs appended
  char AppDir[kAppDirCapacity];            // the child's working directory; empty: ours
  char ExtraArgs[kExtraArgsCapacity];      // extra arguments for the child
  char Caption[kCaptionCapacity];          // window title caption, in the title's code page
  int32_t CaptionMode;                     // 1 prefix, 2 whole title, 3 suffix, else none
  char Divider[kDividerCapacity];          // between the two place names
  int32_t RefreshTime;                     // milliseconds between refreshes
  int32_t DispHdrNodeX;                    // column of the node addresses on rows 2 and 3
  Attribute Color;                         // color where no tag gives one
  int32_t XCenter;                         // column that places the status line
  int32_t CenterMode;                      // 1 starts at XCenter, 3 ends before it, else centered
  char MarginL[kMarginCapacity];           // left frame of the status line
  Attribute MarginLColor;
  char MarginR[kMarginCapacity];  // right frame of the status line
  Attribute MarginRColor;
  bool ChildSetupCut;  // the child's command line or directory did not fit: it is not started
  ChildSetup ChildSetupProblem;  // the first reason of ChildSetupCut
  uint32_t ChildSetupLength;     // the length that did not fit
  bool RunGiven;                 // the command line held "-run:"
};

// The one record of the run.
extern Settings settings;

// Puts every field back to its start value (the record as the program starts with it).
void ResetSettings();

}  // namespace tolvane
