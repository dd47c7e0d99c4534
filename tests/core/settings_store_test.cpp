/*
 * Checks the layered lookup of a setting: the main file is asked first, then the additional one,
 * and the caller's default comes last. The tests compare the value returned and also the order of
 * the files asked, which ReadFiles rebuilds from the call log. That log keeps growing, so the
 * table loops call SetUp before they write the files of a case.
 */
#include "config/settings_store.h"

#include <string>
#include <vector>

#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class SettingsStore : public CoreTest {
 protected:
  // The files of the profile reads made so far, as "main" or "add".
  std::vector<std::string> ReadFiles() {
    std::vector<std::string> files;
    for (const Call& c : platform.Calls) {
      if (c.Op == "ProfileText" || c.Op == "ProfileInt") {
        files.push_back(Which(c.File));
      }
    }
    return files;
  }
};

// The lookup moves on only when a key counts as absent. "Key=" is present and answers with an
// empty text and a count of 0, so the additional file is not read; a lone quote counts as absent.
TEST_F(SettingsStore, LayeredTextTakesTheMainFileFirstKeyByKey) {
  struct Case {
    const char* name;
    const char* main;
    const char* add;  // nullptr: no additional file
    const char* expected;
    std::vector<std::string> reads;
  } cases[] = {
      {"main wins", "[App's]\nKey=main\n", "[App's]\nKey=add\n", "main", {"main"}},
      {"only in add", "[App's]\nOther=1\n", "[App's]\nKey=add\n", "add", {"main", "add"}},
      {"empty main value wins", "[App's]\nKey=\n", "[App's]\nKey=add\n", "", {"main"}},
      {"lone quote is absent", "[App's]\nKey=\"\n", "[App's]\nKey=add\n", "add", {"main", "add"}},
      {"lone quote, add lacks it", "[App's]\nKey=\"\n", "[App's]\n", "dflt", {"main", "add"}},
      {"no additional file", "[App's]\nKey=main\n", nullptr, "main", {"main"}},
      {"neither has it", "[App's]\n", "[App's]\n", "dflt", {"main", "add"}},
  };
  for (const Case& c : cases) {
    SetUp();
    MainFile(c.main);
    if (c.add != nullptr) {
      AddFile(c.add);
    }
    char buffer[64];
    uint32_t count = ReadSettingText("App's", "Key", "dflt", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected) << c.name;
    EXPECT_EQ(count, std::string(c.expected).size()) << c.name;
    EXPECT_EQ(ReadFiles(), c.reads) << c.name;
  }
}

TEST_F(SettingsStore, MissingAdditionalFileActsAsOneWithoutTheKey) {
  MainFile("[App's]\n");
  CopyText(settings.AddIniFile, files.Path("no-such.ini").c_str());
  char buffer[16];
  EXPECT_EQ(ReadSettingText("App's", "Key", "dflt", buffer, sizeof buffer), 4U);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(ReadSettingInt("App's", "N", 42), 42);
}

// A missing key reads as the default passed in, so a first answer of 555 may be real or may mean
// absence. A second read of the main file settles it: N=555 costs two reads, N=556 one. Without an
// additional file there is nothing to choose between, and one read is enough.
TEST_F(SettingsStore, LayeredIntegersProbeTwiceForTheMarkerValue) {
  struct Case {
    const char* name;
    const char* main;
    const char* add;
    int32_t expected;
    std::vector<std::string> reads;
  } cases[] = {
      {"plain value", "[App's]\nN=7\n", "[App's]\nN=9\n", 7, {"main"}},
      {"value 555 in main", "[App's]\nN=555\n", "[App's]\nN=9\n", 555, {"main", "main"}},
      {"value 556 in main", "[App's]\nN=556\n", "[App's]\nN=9\n", 556, {"main"}},
      {"only in add", "[App's]\n", "[App's]\nN=9\n", 9, {"main", "main", "add"}},
      {"in neither", "[App's]\n", "[App's]\n", -3, {"main", "main", "add"}},
      {"no additional file", "[App's]\nN=555\n", nullptr, 555, {"main"}},
  };
  for (const Case& c : cases) {
    SetUp();
    MainFile(c.main);
    if (c.add != nullptr) {
      AddFile(c.add);
    }
    EXPECT_EQ(ReadSettingInt("App's", "N", -3), c.expected) << c.name;
    EXPECT_EQ(ReadFiles(), c.reads) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::fake
