#include "platform/posix/output_feed.h"

#include <cstring>

namespace tolvane::posix {

void FeedChildOutput(const char* data, size_t length, StreamTracker* tracker, ScreenModel* model,
                     PendingWrap* wrap) {
  if (length == 0) {
    return;
  }
  tracker->Feed(data, length);
  const GlyphTail& tail = tracker->LastGlyph();
  if (!tail.Present) {
    model->Feed(data, length);
    wrap->Set = false;
    return;
  }
  model->Feed(data, tail.SplitAt);
  int row = 0;
  int before = 0;
  model->Cursor(&row, &before);
  model->Feed(data + tail.SplitAt, length - tail.SplitAt);
  int rowAfter = 0;
  int after = 0;
  model->Cursor(&rowAfter, &after);

  // A narrow glyph in the last column leaves the cursor there. A wide one in the last two leaves
  // it on its left half (libvterm 0.1) or in the last column.
  int last = model->Cols() - 1;
  bool narrow = before == last && after == last;
  bool wide = false;
  ModelCell cell{};
  if (before == last - 1 && (after == last - 1 || after == last) &&
      model->Cell(row, before, &cell)) {
    wide = cell.Width == 2;
  }
  wrap->Set = tracker->Modes().AutoWrap && row == rowAfter && (narrow || wide);
  if (wrap->Set) {
    wrap->Row = row;
    wrap->Col = before;
    wrap->Length = tail.Length;
    std::memcpy(wrap->Bytes, tail.Bytes, tail.Length);
  }
}

}  // namespace tolvane::posix
