// The screen model alone (libvterm behind the program's guards) on any bytes, cut into any
// writes, with the window resized at any point, at every size from 1x1 up: much faster than the
// whole output path, so it reaches libvterm's own faults sooner. Invariants: no crash, hang or
// sanitizer report; the cursor stays on the screen; no cell holds a C1 code point (libvterm takes
// it as one cell to the left); a wide character and its right half read side by side; and a model
// that puts runs of printable ASCII into its cells at once shows what one that writes every glyph
// through libvterm's state shows (cells, pens, cursor and the pen to come). That one is fed each
// write cut between the ESC and the '[' of every control sequence, so it also checks that a
// sequence cut by a read reaches the model as it does whole, and it gets none that the tracker
// may pass over with the text around it. (Not where the bytes hold ESC #: the model keeps the
// cursor on the shown half of a row of double width at the end of each write, not at each line
// feed, so there the rows read otherwise where a write ends; see docs/decisions.md.)
//
// Input: two bytes (rows 1-250, columns 1-250), then the bytes; FF FE ends a write, FF FD r c
// resizes the window (the same ranges).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/terminal/screen_model.h"
#include "same_pen.h"

using tolvane::posix::ModelCell;
using tolvane::posix::SamePen;
using tolvane::posix::ScreenModel;

namespace {

constexpr int kMaxSide = 250;

int Side(uint8_t byte) { return 1 + byte % kMaxSide; }

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckModel(const ScreenModel& model) {
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  Check(row >= 0 && row < model.Rows() && col >= 0 && col < model.Cols(),
        "the cursor stays on the screen");
  for (int r = 0; r < model.Rows(); ++r) {
    for (int c = 0; c < model.Cols(); ++c) {
      ModelCell cell{};
      model.Cell(r, c, &cell);
      for (uint32_t cp : cell.Chars) {
        Check(cp < 0x80 || cp >= 0xa0, "no cell holds a C1 code point");
      }
      // A wide character reads with its right half next to it, and a right half beside one.
      ModelCell next{};
      bool hasNext = model.Cell(r, c + 1, &next);
      Check(cell.Width != 2 || (hasNext && next.Width == 0), "a wide character has its half");
      ModelCell before{};
      Check(cell.Width != 0 || (model.Cell(r, c - 1, &before) && before.Width == 2),
            "a right half has its wide character");
    }
  }
}

void CheckSameCursor(const ScreenModel& atOnce, const ScreenModel& glyphs) {
  int rowA = 0;
  int colA = 0;
  int rowB = 0;
  int colB = 0;
  atOnce.Cursor(&rowA, &colA);
  glyphs.Cursor(&rowB, &colB);
  Check(rowA == rowB && colA == colB, "text at once leaves the cursor where glyphs leave it");
  Check(SamePen(atOnce.Pen(), glyphs.Pen()), "text at once leaves the pen as glyphs leave it");
}

void CheckSameCells(const ScreenModel& atOnce, const ScreenModel& glyphs) {
  CheckSameCursor(atOnce, glyphs);
  for (int r = 0; r < atOnce.Rows(); ++r) {
    for (int c = 0; c < atOnce.Cols(); ++c) {
      ModelCell a{};
      ModelCell b{};
      atOnce.Cell(r, c, &a);
      glyphs.Cell(r, c, &b);
      bool same = a.Width == b.Width && SamePen(a.Pen, b.Pen);
      for (int k = 0; k < 6 && same; ++k) {
        same = a.Chars[k] == b.Chars[k];
      }
      Check(same, "text at once shows the cells that glyphs show");
    }
  }
}

// The bytes in writes that end after each ESC that begins a control sequence (cut), or whole.
void FeedCutBeforeSequences(ScreenModel& model, const char* bytes, size_t length, bool cut) {
  size_t from = 0;
  for (size_t k = 0; cut && k < length; ++k) {
    if (bytes[k] == '\x1b' && k + 1 < length && bytes[k + 1] == '[') {
      model.Feed(bytes + from, k + 1 - from);
      from = k + 1;
    }
  }
  if (from < length) {
    model.Feed(bytes + from, length - from);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  ScreenModel model(Side(data[0]), Side(data[1]));
  ScreenModel glyphs(Side(data[0]), Side(data[1]));
  glyphs.SetTextAtOnce(false);
  const char* bytes = reinterpret_cast<const char*>(data);
  bool cut = true;
  for (size_t i = 2; i + 1 < size && cut; ++i) {
    cut = !(data[i] == 0x1b && data[i + 1] == '#');
  }
  size_t start = 2;
  for (size_t i = 2; i + 1 < size; ++i) {
    if (data[i] != 0xff || (data[i + 1] != 0xfe && data[i + 1] != 0xfd)) {
      continue;
    }
    model.Feed(bytes + start, i - start);
    FeedCutBeforeSequences(glyphs, bytes + start, i - start, cut);
    CheckSameCursor(model, glyphs);
    if (data[i + 1] == 0xfd && i + 3 < size) {
      model.Resize(Side(data[i + 2]), Side(data[i + 3]));
      glyphs.Resize(Side(data[i + 2]), Side(data[i + 3]));
      i += 2;
    }
    ++i;
    start = i + 1;
  }
  if (start < size) {
    model.Feed(bytes + start, size - start);
    FeedCutBeforeSequences(glyphs, bytes + start, size - start, cut);
  }
  CheckModel(model);
  CheckSameCells(model, glyphs);
  return 0;
}
