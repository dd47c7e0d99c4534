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
    wrap->Glyph = false;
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
  // A printable ASCII character in ASCII that moved the cursor on by one cell: it stands just left
  // of the terminal's cursor, one cell wide on every terminal, wherever the model may think the
  // cursor is (libvterm 0.1.4 knows no CSI s and CSI u, for one). Not one behind a single shift,
  // nor one that libvterm showed behind U+FFFD for a character that the child had cut off (the
  // cursor moved on by two).
  const StreamModes& m = tracker->Modes();
  auto c = static_cast<unsigned char>(tail.Bytes[0]);
  wrap->Glyph = !wrap->Set && !tail.SingleShifted && tail.Length == 1 && c >= 0x20 && c < 0x7f &&
                m.Shift == 0 && std::strcmp(m.G0, "B") == 0 && row == rowAfter &&
                after == before + 1;
  if (wrap->Set || wrap->Glyph) {
    wrap->Row = row;
    wrap->Col = before;
    wrap->Length = tail.Length;
    std::memcpy(wrap->Bytes, tail.Bytes, tail.Length);
  }
}

}  // namespace tolvane::posix
