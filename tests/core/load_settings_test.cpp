/*
 * Runs LoadSettings against a fake platform and checks what the command line and the settings
 * files leave in the global settings. Load hands over a command line; the tests then compare
 * fields of settings or search platform.Calls for the profile keys that were asked for. Both are
 * shared state, so the table loops call SetUp again before a case, and files must be written
 * before loading. The later tests cover values that are too long and whether they bar the child
 * from starting.
 */
#include "config/load_settings.h"

#include <string>

#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class LoadSettingsTest : public CoreTest {
 protected:
  // The starting name is set after the base set-up, so nothing there can replace it; cases without
  // -ini: expect it untouched.
  void SetUp() override {
    CoreTest::SetUp();
    CopyText(settings.IniFile, ".\\city.ini");
  }
  void Load(const std::string& commandLine) {
    platform.CommandLine = commandLine;
    LoadSettings();
  }
  bool KeyRead(const std::string& key) {
    for (const Call& c : platform.Calls) {
      if ((c.Op == "ProfileText" || c.Op == "ProfileInt") && c.Text == key) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(LoadSettingsTest, OptionsAreCutAtTheOtherMarkersAndKeepTheirBlanks) {
  struct Case {
    const char* line;
    const char* iniFile;
    const char* commandLine;
    const char* appDir;
    const char* extraArgs;
  } cases[] = {
      {"prog -ini:my.ini -run:c:\\tools\\mailer.exe -x -cml:-y", "my.ini ",
       "c:\\tools\\mailer.exe -x  -y", "c:\\tools", "-y"},
      {"prog -run:x.exe -cml: -y", ".\\city.ini", "x.exe   -y", "/home/user/work", " -y"},
      {"prog -ini:a.ini -ini:b.ini", "a.ini -ini:b.ini", " ", "", ""},
      {"prog -run:m.exe -ini:x.ini", "x.ini", "m.exe  ", "/home/user/work", ""},
      {"prog -INI:x.ini", ".\\city.ini", " ", "", ""},
      {"prog -run:", ".\\city.ini", " ", "/home/user/work", ""},
      {"prog -run:   m.exe", ".\\city.ini", "m.exe ", "/home/user/work", ""},
      {"prog -run:\\mailer.exe", ".\\city.ini", "\\mailer.exe ", "", ""},
      {"prog -run:/opt/bin/m -cml:-ini:x", "x", "/opt/bin/m  ", "/opt/bin", ""},
      {"prog", ".\\city.ini", " ", "", ""},
  };
  // The command line is the -run: value, one blank, then the -cml: value. In the second case
  // "x.exe " brings the blank before -cml:, then come the joining blank and " -y", hence three
  // blanks in a row. A marker does not cut its own value, so the first -ini: swallows the second
  // one. Leading blanks are dropped from -run: but kept in -cml:.
  for (const Case& c : cases) {
    SetUp();
    Load(c.line);
    EXPECT_STREQ(settings.IniFile, c.iniFile) << c.line;
    EXPECT_STREQ(settings.CommandLine, c.commandLine) << c.line;
    EXPECT_STREQ(settings.AppDir, c.appDir) << c.line;
    EXPECT_STREQ(settings.ExtraArgs, c.extraArgs) << c.line;
    EXPECT_FALSE(settings.ChildSetupCut) << c.line;
  }
}

// The child's directory comes from the program path, never from its arguments, and a quoted
// program path loses its quotes there (the command line keeps them).
TEST_F(LoadSettingsTest, AppDirComesFromTheProgramToken) {
  struct Case {
    const char* line;
    const char* commandLine;
    const char* appDir;
  } cases[] = {
      {"prog -run:mailer.exe /x", "mailer.exe /x ", "/home/user/work"},
      {"prog -run:mailer.exe", "mailer.exe ", "/home/user/work"},
      {"prog -run:c:\\tools\\m.exe c:\\in\\x.pkt", "c:\\tools\\m.exe c:\\in\\x.pkt ", "c:\\tools"},
      {"prog -run:\"c:\\my tools\\m.exe\" -x", "\"c:\\my tools\\m.exe\" -x ", "c:\\my tools"},
      {"prog -run:\"/opt/my tools/m\" -x", "\"/opt/my tools/m\" -x ", "/opt/my tools"},
      {"prog -run:\"m.exe\" /x", "\"m.exe\" /x ", "/home/user/work"},
  };
  // Searching the whole value for the last separator would turn mailer.exe /x into the directory
  // "mailer.exe ". The program token ends at a blank, or at the closing quote when it starts with
  // one, so c:\my tools keeps its inner blank.
  for (const Case& c : cases) {
    SetUp();
    Load(c.line);
    EXPECT_STREQ(settings.CommandLine, c.commandLine) << c.line;
    EXPECT_STREQ(settings.AppDir, c.appDir) << c.line;
  }
}

TEST_F(LoadSettingsTest, RunOptionSkipsTheCommandLineAndAppDirKeys) {
  std::string ini = files.Write("s.ini", "[App's]\nCommandLine=x.exe\nAppDir=/srv\n");
  Load("prog -ini:" + ini + " -cml: -y");
  EXPECT_STREQ(settings.CommandLine, "x.exe  -y");
  EXPECT_STREQ(settings.AppDir, "/srv");
  EXPECT_STREQ(settings.IniFile, (ini + " ").c_str());

  // A fresh log is needed here: KeyRead would otherwise find the two keys from the first load.
  SetUp();
  Load("prog -ini:" + ini + " -run:y.exe");
  EXPECT_STREQ(settings.CommandLine, "y.exe ");
  EXPECT_FALSE(KeyRead("CommandLine"));
  EXPECT_FALSE(KeyRead("AppDir"));
}

TEST_F(LoadSettingsTest, ReadsTheAppSettingsWithTheirRules) {
  MainFile(
      "[App's]\n"
      "AddIniFile=" +
      files.Path("add.ini") +
      "\n"
      "RefreshTime=99\n"
      "Color=65550\n"
      "MarginL=[;C:31\n"
      "MarginR=]\n"
      "XCenter=-7\n");
  files.Write("add.ini", "[App's]\nCaption=Node\nCaptionMode=3\nDivider=|\nCenterMode=9\n");
  platform.UppercaseTitleConversion = true;
  LoadSettings();
  EXPECT_STREQ(settings.AddIniFile, files.Path("add.ini").c_str());
  EXPECT_EQ(settings.RefreshTime, 500);
  // 65550 is 65536 + 14, and the low 16 bits are kept.
  EXPECT_EQ(settings.Color, 14);
  // Color has to be loaded before the margins, since a margin without a tag takes it over.
  EXPECT_STREQ(settings.MarginL, "[");
  EXPECT_EQ(settings.MarginLColor, 31);
  EXPECT_STREQ(settings.MarginR, "]");
  EXPECT_EQ(settings.MarginRColor, 14);  // no tag: Color
  EXPECT_EQ(settings.XCenter, -7);
  EXPECT_EQ(settings.CenterMode, 9);  // numbers are taken as they come
  EXPECT_STREQ(settings.Caption, "NODE");
  EXPECT_EQ(settings.CaptionMode, 3);
  EXPECT_STREQ(settings.Divider, "|");
  EXPECT_EQ(settings.DispHdrNodeX, 44);
  // The additional file name comes from the main file alone.
  auto reads = CallsOf("ProfileText");
  ASSERT_FALSE(reads.empty());
  // This name has to be the first text read, because later keys that the main file lacks are
  // looked up in the file it names.
  EXPECT_EQ(reads[0].Text, "AddIniFile");
  EXPECT_EQ(reads[0].Count, 260U);
}

TEST_F(LoadSettingsTest, RefreshTimeBelowOneHundredBecomesFiveHundred) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {{"99", 500}, {"-5", 500}, {"100", 100}, {"0", 500}, {"250", 250}};
  for (const Case& c : cases) {
    SetUp();
    MainFile(std::string("[App's]\nRefreshTime=") + c.value + "\n");
    LoadSettings();
    EXPECT_EQ(settings.RefreshTime, c.expected) << c.value;
  }
}

// Without a caption the CaptionMode key is not even asked for, so the 3 in the file has no effect.
TEST_F(LoadSettingsTest, AnEmptyCaptionLeavesTheModeAtZeroButIsStillConverted) {
  MainFile("[App's]\nCaptionMode=3\n");
  LoadSettings();
  EXPECT_EQ(settings.CaptionMode, 0);
  EXPECT_FALSE(KeyRead("CaptionMode"));
  EXPECT_EQ(CallsOf("OemToTitle").size(), 1U);
  EXPECT_STREQ(settings.Divider, "->");
}

// Capacities count the closing zero, so the longest stored text is one character shorter.
// ChildSetupCut is what later keeps RunSupervisor from starting a cut command line.
TEST_F(LoadSettingsTest, OverlongOptionsAreCutAndTheChildIsNotStarted) {
  std::string program(400, 'p');
  Load("prog -run:/x/" + program);
  EXPECT_EQ(std::string(settings.CommandLine).size(), kCommandLineCapacity - 1);
  EXPECT_TRUE(settings.ChildSetupCut);

  SetUp();
  Load("prog -run:m -cml:" + std::string(1000, 'a'));
  EXPECT_EQ(std::string(settings.ExtraArgs).size(), kExtraArgsCapacity - 1);
  EXPECT_TRUE(settings.ChildSetupCut);

  SetUp();
  Load("prog -run:m -cml:" + std::string(300, 'a'));  // fits ExtraArgs, not the command line
  // The joined text would need 303 characters: m, its blank, the joining blank and 300 times a.
  EXPECT_EQ(std::string(settings.CommandLine).size(), kCommandLineCapacity - 1);
  EXPECT_TRUE(settings.ChildSetupCut);

  SetUp();
  Load("prog -ini:" + std::string(2000, 'i'));
  EXPECT_EQ(std::string(settings.IniFile).size(), kIniFileCapacity - 1);
  // A cut settings file name does not bar the child from starting; the flag concerns the child's
  // own command line and directory.
  EXPECT_FALSE(settings.ChildSetupCut);
}

// A CommandLine or AppDir key longer than the 259 characters that its read stores would name
// another program or directory: it is refused like a cut option, and the first cause is kept.
TEST_F(LoadSettingsTest, AnOverlongChildKeyIsRefused) {
  struct Case {
    std::string Settings;
    bool Cut;
    ChildSetup Problem;
    uint32_t Length;
  };
  const std::string fits(259, 'c');
  const std::string over(260, 'c');
  const Case cases[] = {
      {"[App's]\nCommandLine=" + fits + "\n", false, ChildSetup::kReady, 0},
      {"[App's]\nCommandLine=" + over + "\n", true, ChildSetup::kCommandLineKeyCut, 260},
      {"[App's]\nCommandLine=m\nAppDir=" + fits + "\n", false, ChildSetup::kReady, 0},
      {"[App's]\nCommandLine=m\nAppDir=" + over + "\n", true, ChildSetup::kAppDirKeyCut, 260},
      {"[App's]\nCommandLine=" + over + "\nAppDir=" + over + "x\n", true,
       ChildSetup::kCommandLineKeyCut, 260},
  };
  // In the last case both keys are too long, by different amounts: the AppDir value has 261
  // characters, so a length of 260 proves that the CommandLine problem was kept. The length is
  // that of the value in the file, not of the 259 characters stored.
  for (const Case& c : cases) {
    SetUp();
    MainFile(c.Settings);
    Load("prog");
    EXPECT_EQ(settings.ChildSetupCut, c.Cut) << c.Settings.substr(0, 40);
    EXPECT_EQ(settings.ChildSetupProblem, c.Problem) << c.Settings.substr(0, 40);
    EXPECT_EQ(settings.ChildSetupLength, c.Length) << c.Settings.substr(0, 40);
    EXPECT_LE(std::string(settings.AppDir).size(), kPathReadCapacity - 1);
  }
  // With "-run:" the keys are not read at all.
  SetUp();
  MainFile("[App's]\nCommandLine=" + over + "\n");
  Load("prog -run:m");
  EXPECT_FALSE(settings.ChildSetupCut);
  EXPECT_TRUE(settings.RunGiven);
}

// The directory has 301 characters. No shortened path is stored, and with an empty AppDir the
// child is started without a named directory.
TEST_F(LoadSettingsTest, ACurrentDirectoryThatDoesNotFitLeavesAppDirEmpty) {
  platform.CurrentDirectory = "/" + std::string(300, 'd');
  Load("prog -run:m.exe");
  EXPECT_STREQ(settings.AppDir, "");
}

}  // namespace
}  // namespace tolvane::fake
