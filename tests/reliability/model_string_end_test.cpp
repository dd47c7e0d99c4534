// The screen model fed an OSC or DCS string whose ST has a control between its ESC and its
// backslash: libvterm 0.1.4 then read past its string buffer (valgrind and a fuzzer of the model
// alone under AddressSanitizer saw it; this heap layout may hide it). The model leaves such a
// control out: the string ends there and the text behind it goes on, nothing of it lost.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/screen_model.h"

namespace tolvane::posix {
namespace {

TEST(ModelStringEnd, AControlInsideTheTerminatorEndsTheStringCleanly) {
  struct Case {
    const char* bytes;
    const char* text;  // row 0 from column 0 afterwards
  };
  const Case cases[] = {
      {"\x1b]2;abc\x1b\x01\\XY", "XY"}, {"\x1bPlac\x1b\x19\\XY", "XY"},
      {"\x1bPq#0\x1b\x19\\XY", "XY"},  // NULs follow the EM (below)
      {"\x1bP\x1b\x01\\XY", "XY"},      {"\x1b]2;abc\x1b\x01\x1b\\XY", "XY"},
      {"\x1b]2;abc\x07XY", "XY"},       // BEL ends an OSC
      {"\x1b]2;abc\x1b[1mXY", "XY"},    // an escape sequence ends it too
      {"\x1b(]2;a\x1b\x01\\XY", "XY"},  // OSC behind an intermediate, as libvterm reads it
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

}  // namespace
}  // namespace tolvane::posix
