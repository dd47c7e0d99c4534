#include "display/node_capture.h"

#include <string>
#include <vector>

#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class NodeCapture : public CoreTest {
 protected:
  // Shows text at the address column of a row, over a cleared row.
  void Show(int16_t row, const std::string& text) {
    PutText(0, row, std::string(80, ' '));
    PutText(44, row, text);
  }
  // The keys tried on the last search, each with the file that was asked.
  std::vector<std::string> KeysTried() {
    std::vector<std::string> keys;
    for (const Call& c : platform.Calls) {
      if (c.Op == "ProfileText" && c.Section == "City") {
        keys.push_back(c.Text + "@" + Which(c.File));
      }
    }
    return keys;
  }
  char place[kPlaceCapacity];
  Attribute color = 0;
};

TEST_F(NodeCapture, WidensTheKeyFromTheExactAddressToTheCatchAll) {
  MainFile("[City]\n");
  struct Case {
    const char* screen;
    std::vector<std::string> keys;
  } cases[] = {
      {"1:234/56.7", {"1:234/56.7", "1:234/56.*", "1:234/56", "1:234/*", "1:234", "1:*", "1", "*"}},
      {"1:234/56", {"1:234/56", "1:234/*", "1:234", "1:*", "1", "*"}},
      // A character behind the address stays in the token: the node's own key is never tried.
      {"1:234/56,", {"1:234/56,", "1:234/*", "1:234", "1:*", "1", "*"}},
      {"1:234/56.7,",
       {"1:234/56.7,", "1:234/56.*", "1:234/56", "1:234/*", "1:234", "1:*", "1", "*"}},
      {"1:234/", {"1:234/", "1:234/*", "1:234", "1:*", "1", "*"}},
      // Cut at the 16th character.
      {"12:3456/7890.123456",
       {"12:3456/7890.123", "12:3456/7890.*", "12:3456/7890", "12:3456/*", "12:3456", "12:*", "12",
        "*"}},
  };
  for (const Case& c : cases) {
    platform.Calls.clear();
    Show(2, c.screen);
    EXPECT_FALSE(CaptureNode(2, place, &color)) << c.screen;
    std::vector<std::string> expected;
    for (const std::string& key : c.keys) {
      expected.push_back(key + "@main");
    }
    EXPECT_EQ(KeysTried(), expected) << c.screen;
  }
}

TEST_F(NodeCapture, CutsTheTokenOutOfTheSixteenCells) {
  MainFile("[City]\n*=Anywhere\n");
  struct Case {
    const char* screen;
    bool found;
    const char* firstKey;  // the exact key tried, when the token is an address
  } cases[] = {
      {"1:234/56      xx", true, "1:234/56"},  // stops at the first blank
      {"Node 1:234/56", true, "1:234/56"},     // starts at the first digit
      {"(1:234/56)", false, nullptr},          // in brackets
      {"12:30", false, nullptr},               // no '/'
      {"234/56", false, nullptr},              // no ':' before the '/'
      {"12:30 1:234/56", false, nullptr},      // a time comes first
      {"no digits here", false, nullptr},
      {"1:2\t/3", true, "1:2\t/3"},  // a tab stays in the token
  };
  for (const Case& c : cases) {
    platform.Calls.clear();
    ResetLineMemory();
    Show(2, c.screen);
    EXPECT_EQ(CaptureNode(2, place, &color), c.found) << c.screen;
    auto keys = KeysTried();
    if (c.found) {
      ASSERT_FALSE(keys.empty()) << c.screen;
      EXPECT_EQ(keys.front(), std::string(c.firstKey) + "@main") << c.screen;
      EXPECT_STREQ(place, "Anywhere");
    } else {
      EXPECT_TRUE(keys.empty()) << c.screen;
    }
  }
  // The capture reads exactly 16 cells at the address column of the row.
  auto reads = CallsOf("ReadChars");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().Count, 16U);
  EXPECT_EQ(reads.back().At.X, 44);
  EXPECT_EQ(reads.back().At.Y, 2);
}

TEST_F(NodeCapture, RemembersTheLastAddressFoundPerRow) {
  MainFile("[City]\n1:234/56=North Bay;C:10\n");
  Show(2, "1:234/56");
  ASSERT_TRUE(CaptureNode(2, place, &color));
  EXPECT_STREQ(place, "North Bay");
  EXPECT_EQ(color, 10);
  EXPECT_STREQ(lineMemory[0].LastAddress, "1:234/56");

  Show(2, "2:99/1");  // no key answers and there is no "*"
  platform.Calls.clear();
  EXPECT_FALSE(CaptureNode(2, place, &color));
  EXPECT_FALSE(KeysTried().empty());
  platform.Calls.clear();
  EXPECT_FALSE(CaptureNode(2, place, &color));  // searched again at every refresh
  EXPECT_FALSE(KeysTried().empty());
  EXPECT_STREQ(lineMemory[0].LastAddress, "1:234/56");

  Show(2, "1:234/56");
  platform.Calls.clear();
  ASSERT_TRUE(CaptureNode(2, place, &color));
  EXPECT_STREQ(place, "North Bay");
  EXPECT_EQ(color, 10);
  EXPECT_TRUE(KeysTried().empty());  // from memory, no file read

  Show(3, "1:234/56");  // the other row has its own memory
  platform.Calls.clear();
  ASSERT_TRUE(CaptureNode(3, place, &color));
  EXPECT_FALSE(KeysTried().empty());
}

TEST_F(NodeCapture, EmptyValuesAndTagsInTheLayeredPlaceTable) {
  struct Case {
    const char* name;
    const char* main;
    const char* add;
    const char* place;
    Attribute color;
    std::vector<std::string> keys;
  } cases[] = {
      {"empty main value: add not consulted for that key, wider keys in both",
       "[City]\n1:234/56=\n1:234=Net main\n",
       "[City]\n1:234/56=Node add\n",
       "Net main",
       14,
       {"1:234/56@main", "1:234/*@main", "1:234/*@add", "1:234@main"}},
      {"value only a tag answers with an empty place",
       "[City]\n1:234/56=;C:12\n",
       "[City]\n",
       "",
       12,
       {"1:234/56@main"}},
      {"a key only in the additional file answers before a wider main key",
       "[City]\n1:*=Zone main\n",
       "[City]\n1:234/*=Net add\n",
       "Net add",
       14,
       {"1:234/56@main", "1:234/56@add", "1:234/*@main", "1:234/*@add"}},
  };
  for (const Case& c : cases) {
    SetUp();
    MainFile(c.main);
    AddFile(c.add);
    Show(2, "1:234/56");
    ASSERT_TRUE(CaptureNode(2, place, &color)) << c.name;
    EXPECT_STREQ(place, c.place) << c.name;
    EXPECT_EQ(color, c.color) << c.name;
    EXPECT_EQ(KeysTried(), c.keys) << c.name;
  }
}

TEST_F(NodeCapture, UsesTheLowSixteenBitsOfTheColumn) {
  MainFile("[City]\n*=x\n");
  settings.DispHdrNodeX = 65536 + 10;
  PutText(10, 2, "1:2/3");
  EXPECT_TRUE(CaptureNode(2, place, &color));
  EXPECT_EQ(CallsOf("ReadChars").back().At.X, 10);
}

TEST(IsNodeAddress, NeedsAColonBeforeTheFirstSlash) {
  EXPECT_TRUE(IsNodeAddress("1:234/56"));
  EXPECT_TRUE(IsNodeAddress("1:/"));
  EXPECT_FALSE(IsNodeAddress("234/56:1"));
  EXPECT_FALSE(IsNodeAddress("1:234"));
  EXPECT_FALSE(IsNodeAddress(""));
}

}  // namespace
}  // namespace tolvane::fake
