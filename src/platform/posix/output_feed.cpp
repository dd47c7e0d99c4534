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
  int after = 0;
  model->Cursor(&row, &after);

  int last = model->Cols() - 1;
  bool wide = false;
  ModelCell cell{};
  if (before == last - 1 && model->Cell(row, before, &cell)) {
    wide = cell.Width == 2;
  }
  wrap->Set = tracker->Modes().AutoWrap && after == last && (before == last || wide);
  if (wrap->Set) {
    wrap->Row = row;
    wrap->Col = before;
    wrap->Length = tail.Length;
    std::memcpy(wrap->Bytes, tail.Bytes, tail.Length);
  }
}

}  // namespace tolvane::posix
