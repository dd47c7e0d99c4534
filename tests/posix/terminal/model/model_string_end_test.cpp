// The screen model fed an OSC or DCS string that libvterm 0.1.4 ended badly: an ST with a control
// between its ESC and its backslash, or a string ending in a control or DEL with a write ending
// inside its ST. libvterm read past its string buffer there (valgrind and a fuzzer of the model
// under AddressSanitizer saw it) and, in the second case, showed the text behind it elsewhere. The
// model leaves controls and DEL in a string out: the string ends, the text behind it goes on.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

TEST(ModelStringEnd, AControlInsideTheTerminatorEndsTheStringCleanly) {
  struct Case {
    const char* bytes;
    const char* text;  // row 0 from column 0 afterwards
  };
  const Case cases[] = {
      {"\x1b]2;abc\x1b\x01\\XY", "XY"},
      {"\x1b]\x1b\x7f\\XY", "XY"},     // DEL there too {"\x1bPlac\x1b\x19\\XY", "XY"},
      {"\x1bPq#0\x1b\x19\\XY", "XY"},  // NULs follow the EM (below)
      {"\x1bP\x1b\x01\\XY", "XY"},
      {"\x1b]2;abc\x1b\x01\x1b\\XY", "XY"},
      {"\x1b]2;abc\x07XY", "XY"},          // BEL ends an OSC
      {"\x1b]2;abc\x1b[1mXY", "XY"},       // an escape sequence ends it too
      {"\x1b(]2;a\x1b\x01\\XY", "2;aXY"},  // ESC ( ] designates a set: no OSC, text follows
  };
  for (const Case& c : cases) {
    ScreenModel model(26, 68);
    std::string bytes(c.bytes, std::char_traits<char>::length(c.bytes));
    if (bytes.find("\x19") != std::string::npos) {
      bytes.insert(bytes.find("\x19") + 1, std::string(2, '\0'));  // the NULs cut the literal
    }
    model.Feed(bytes.data(), bytes.size());
    for (size_t k = 0; k < std::char_traits<char>::length(c.text); ++k) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(0, static_cast<int>(k), &cell));
      EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>(c.text[k])) << c.bytes + 1 << " column " << k;
    }
  }
}

TEST(ModelStringEnd, ControlsAndDelInAStringCutBeforeTheBackslashOfItsST) {
  // The write ends between the ESC and the backslash, as a read of the terminal may.
  const char* heads[] = {"\x1bPa\x7f\x1b", "\x1b]2;\x7f\x1b", "\x1bPc\n\x1b", "\x1bP\xff\x7f\x1b"};
  for (const char* head : heads) {
    ScreenModel model(3, 20);
    model.Feed(head, std::char_traits<char>::length(head));
    model.Feed("\\XY", 3);
    ModelCell x{};
    ModelCell y{};
    ASSERT_TRUE(model.Cell(0, 0, &x));
    ASSERT_TRUE(model.Cell(0, 1, &y));
    EXPECT_EQ(x.Chars[0], static_cast<uint32_t>('X')) << head + 1;
    EXPECT_EQ(y.Chars[0], static_cast<uint32_t>('Y')) << head + 1;
  }
}

}  // namespace
}  // namespace tolvane::posix
