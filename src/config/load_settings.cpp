#include "config/load_settings.h"

#include "common/text.h"
#include "config/color_tag.h"
#include "config/command_options.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "platform/system.h"

namespace tolvane {

namespace {

constexpr char kAppSection[] = "App's";

// Copies an option's value into a field, cut to its capacity; true when all of it fitted.
bool StoreOption(char* field, uint32_t capacity, TextSpan value) {
  return CopyText(field, capacity, value.Start, value.Length) == value.Length;
}

// The child's directory from the program token of the "-run:" value: the text before the last
// separator of the program path, else the current directory.
void DeriveAppDir(TextSpan runValue) {
  TextSpan directory{};
  if (DirectoryPart(ProgramToken(runValue), &directory)) {
    if (!StoreOption(settings.AppDir, kAppDirCapacity, directory)) {
      settings.ChildSetupCut = true;
    }
  } else {
    platform::CurrentDirectory(settings.AppDir, kAppDirCapacity);
  }
}

// A text setting that may carry a color tag: the text proper stays, the color is returned.
Attribute ReadTaggedSetting(const char* key, char* field, uint32_t capacity) {
  ReadSettingText(kAppSection, key, "", field, capacity);
  return SplitColorTag(field);
}

}  // namespace

void LoadSettings() {
  const char* line = platform::ProgramCommandLine();
  TextSpan value{};

  if (FindOption(line, "-ini:", "-run:", "-cml:", true, &value)) {
    StoreOption(settings.IniFile, kIniFileCapacity, value);
  }
  bool runGiven = FindOption(line, "-run:", "-ini:", "-cml:", true, &value);
  if (runGiven) {
    if (!StoreOption(settings.CommandLine, kCommandLineCapacity, value)) {
      settings.ChildSetupCut = true;
    }
    DeriveAppDir(value);
  }
  if (FindOption(line, "-cml:", "-ini:", "-run:", false, &value) &&
      !StoreOption(settings.ExtraArgs, kExtraArgsCapacity, value)) {
    settings.ChildSetupCut = true;
  }

  ReadProfileText(kAppSection, "AddIniFile", "", settings.AddIniFile, kPathReadCapacity,
                  settings.IniFile);

  if (!runGiven) {
    ReadSettingText(kAppSection, "CommandLine", "", settings.CommandLine, kPathReadCapacity);
    ReadSettingText(kAppSection, "AppDir", "", settings.AppDir, kPathReadCapacity);
  }
  uint32_t wanted = TextLength(settings.CommandLine) + 1 + TextLength(settings.ExtraArgs);
  AppendText(settings.CommandLine, " ");
  if (AppendText(settings.CommandLine, settings.ExtraArgs) < wanted) {
    settings.ChildSetupCut = true;
  }

  if (ReadSettingText(kAppSection, "Caption", "", settings.Caption, kCaptionCapacity) > 0) {
    settings.CaptionMode = ReadSettingInt(kAppSection, "CaptionMode", settings.CaptionMode);
  }
  platform::OemToTitle(settings.Caption, kCaptionCapacity);

  ReadSettingText(kAppSection, "Divider", "->", settings.Divider, kPathReadCapacity);
  settings.RefreshTime = ReadSettingInt(kAppSection, "RefreshTime", settings.RefreshTime);
  settings.DispHdrNodeX = ReadSettingInt(kAppSection, "DispHdrNodeX", settings.DispHdrNodeX);
  if (settings.RefreshTime < 100) {
    settings.RefreshTime = 500;
  }
  settings.Color = static_cast<Attribute>(
      static_cast<uint32_t>(ReadSettingInt(kAppSection, "Color", settings.Color)) & 0xFFFFU);
  settings.XCenter = ReadSettingInt(kAppSection, "XCenter", settings.XCenter);
  settings.CenterMode = ReadSettingInt(kAppSection, "CenterMode", settings.CenterMode);

  settings.MarginLColor = ReadTaggedSetting("MarginL", settings.MarginL, kMarginCapacity);
  settings.MarginRColor = ReadTaggedSetting("MarginR", settings.MarginR, kMarginCapacity);
}

}  // namespace tolvane
