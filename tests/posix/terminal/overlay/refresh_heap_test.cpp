// A refresh takes nothing from the heap: composing the runs from the overlay and the model,
// ghost repair included, and rendering them into the output buffer. Counted by replacing the
// global operator new for this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/posix/terminal/overlay_render.h"
#include "platform/posix/terminal/refresh_builder.h"
#include "platform/posix/terminal/screen_model.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace tolvane::posix {
namespace {

struct HeapCase {
  const char* Name;
  const char* Child;  // what the child shows and does between two refreshes
};

const HeapCase kHeapCases[] = {
    {"a status line over text", "\x1b[6;1Hsome text of the child under the line"},
    {"after a scroll: ghosts repaired", "\x1b[24;1H\n\n"},
    {"wide characters cut by the line", "\x1b[6;40H\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
    {"a line-drawn box moved under it", "\x1b(0\x1b[6;1Hlqqqqqqk\x1b(B\x1b[3;1H\x1b[L"},
    {"colors of every kind", "\x1b[6;1H\x1b[1;4;38;5;200;48;2;10;20;30mcolored\x1b[m"},
};

TEST(RefreshHeap, ComposingAndRenderingAllocateNothing) {
  ScreenModel model(24, 80);
  OverlayLayer overlay;
  overlay.Resize(24, 80);
  static RefreshFrame frame;
  static char bytes[kRefreshCapacity];
  const std::string line = "[ Lake Vista > Port Alder ] 2:5020/1042 to 1:234/56 \xb3\xc4";
  Attribute colors[80];
  for (int i = 0; i < 80; ++i) {
    colors[i] = static_cast<Attribute>(i % 3 == 0 ? 0x1e : 0x4f);  // runs of changing colors
  }
  for (const HeapCase& c : kHeapCases) {
    for (bool utf8 : {true, false}) {
      std::string child = c.Child;
      model.Feed(child.data(), child.size());
      long before = gAllocations.load();
      overlay.WriteAttributes(colors, 80, CellPos{0, 5});
      overlay.WriteCharacters(line.data(), static_cast<uint32_t>(line.size()), CellPos{10, 5});
      frame.Ghosts.Count = 0;
      frame.Cells.Count = 0;
      frame.Utf8Terminal = utf8;
      ComposeRefresh(overlay, 437, utf8, &model, &frame);
      uint32_t length = RenderRefresh(frame, bytes, sizeof bytes);
      overlay.ClearPending();
      EXPECT_EQ(gAllocations.load() - before, 0) << c.Name << (utf8 ? "" : ", no UTF-8");
      EXPECT_GT(length, 80u) << c.Name;
      EXPECT_FALSE(frame.Cells.empty()) << c.Name;
    }
  }
}

}  // namespace
}  // namespace tolvane::posix
