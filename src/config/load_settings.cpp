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

// Marks the child as not to be started; the first reason found is the one reported.
void RefuseChild(ChildSetup why, uint32_t length) {
  if (!settings.ChildSetupCut) {
    settings.ChildSetupProblem = why;
    settings.ChildSetupLength = length;
  }
  settings.ChildSetupCut = true;
}

// Copies an option's value into a field, cut to its capacity; true when all of it fitted.
bool StoreOption(char* field, uint32_t capacity, TextSpan value) {
  return CopyText(field, capacity, value.Start, value.Length) == value.Length;
}

// A path key of the child (CommandLine, AppDir): the read stores at most 259 characters as the
// file format asks, and a longer value, which would name another program or directory, is
// refused.
void ReadChildKey(const char* key, char* field, ChildSetup whenCut) {
  char probe[kIniFileCapacity];
  uint32_t length = ReadSettingText(kAppSection, key, "", probe, kIniFileCapacity);
  CopyText(field, kPathReadCapacity, probe, length);
  if (length >= kPathReadCapacity) {
    RefuseChild(whenCut, length);
  }
}

// The child's directory from the program token of the "-run:" value: the text before the last
// separator of the program path, else the current directory.
void DeriveAppDir(TextSpan runValue) {
  TextSpan directory{};
  if (DirectoryPart(ProgramToken(runValue), &directory)) {
    if (!StoreOption(settings.AppDir, kAppDirCapacity, directory)) {
      RefuseChild(ChildSetup::kAppDirTooLong, directory.Length);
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
  platform::ExpandHomeDirectory(settings.IniFile, kIniFileCapacity);
  bool runGiven = FindOption(line, "-run:", "-ini:", "-cml:", true, &value);
  settings.RunGiven = runGiven;
  if (runGiven) {
    if (!StoreOption(settings.CommandLine, kCommandLineCapacity, value)) {
      RefuseChild(ChildSetup::kRunValueCut, value.Length);
    }
    DeriveAppDir(value);
  }
  if (FindOption(line, "-cml:", "-ini:", "-run:", false, &value) &&
      !StoreOption(settings.ExtraArgs, kExtraArgsCapacity, value)) {
    RefuseChild(ChildSetup::kExtraArgsCut, value.Length);
  }

  ReadProfileText(kAppSection, "AddIniFile", "", settings.AddIniFile, kPathReadCapacity,
                  settings.IniFile);

  if (!runGiven) {
    ReadChildKey("CommandLine", settings.CommandLine, ChildSetup::kCommandLineKeyCut);
    ReadChildKey("AppDir", settings.AppDir, ChildSetup::kAppDirKeyCut);
  }
  uint32_t wanted = TextLength(settings.CommandLine) + 1 + TextLength(settings.ExtraArgs);
  AppendText(settings.CommandLine, " ");
  if (AppendText(settings.CommandLine, settings.ExtraArgs) < wanted) {
    RefuseChild(ChildSetup::kCommandLineTooLong, wanted);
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
