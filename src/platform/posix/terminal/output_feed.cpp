#include "platform/posix/terminal/output_feed.h"

#include <cstring>

#include "platform/portable/codepage.h"

namespace tolvane::posix {

namespace {

bool IsPlainByte(unsigned char c) { return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n'; }

// The length of the part of the chunk that the model need not see (see the header), or 0. Taken
// before the tracker is fed, from the state at the start of the chunk.
size_t ScrolledOffPrefix(const char* data, size_t length, const StreamTracker& tracker,
                         const ScreenModel& model) {
  const StreamModes& m = tracker.Modes();
  size_t needed = 2 * static_cast<size_t>(model.Rows()) - 1;
  if (length <= needed || !tracker.AtGround() || !tracker.TextSettled() || m.Origin ||
      m.LeftRightMargins || !m.WholeScreenScrolls) {
    return 0;
  }
  size_t run = 0;
  while (run < length && IsPlainByte(static_cast<unsigned char>(data[run]))) {
    ++run;
  }
  size_t last = run;  // one past the run's last printable character
  while (last > 0 && (data[last - 1] == '\r' || data[last - 1] == '\n')) {
    --last;
  }
  if (last == 0) {
    return 0;
  }
  size_t at = last - 1;
  size_t feeds = 0;
  while (at > 0 && feeds < needed) {
    --at;
    feeds += data[at] == '\n' ? 1 : 0;
  }
  while (at > 0 && data[at] != '\r') {
    --at;
  }
  if (feeds < needed || data[at] != '\r' || model.HasDoubleLines()) {
    return 0;
  }
  return at;
}

}  // namespace

size_t FeedChildOutput(const char* data, size_t length, StreamTracker* tracker, ScreenModel* model,
                       PendingWrap* wrap, bool mayLeaveOut) {
  if (length == 0) {
    return 0;
  }
  size_t skip = mayLeaveOut ? ScrolledOffPrefix(data, length, *tracker, *model) : 0;
  if (skip > 0) {
    tracker->Feed(data, skip);
    model->Ghosts().Clear(CellRect{0, model->Rows(), 0, model->Cols()});
  }
  // One pass: the tracker reads the rest and hands the model what it gets of it.
  model->Feed(data + skip, length - skip, tracker);
  const GlyphTail& tail = tracker->LastGlyph();
  const GlyphCursor& at = model->LastGlyph();
  if (!tail.Present || !at.Seen) {
    wrap->Set = false;
    wrap->Glyph = false;
    return skip;
  }
  int row = at.Row;
  int before = at.Col;
  int rowAfter = at.RowAfter;
  int after = at.ColAfter;

  // The cell where the character began, as the model shows it.
  ModelCell glyph{};
  bool read = model->Cell(row, before, &glyph);

  // A narrow glyph in the row's last column leaves the cursor there. A wide one in the last two
  // leaves it on its left half (libvterm 0.1) or in the last column.
  int last = model->RowWidth(row) - 1;  // half the columns on a row of double width
  bool narrow = before == last && after == last;
  bool wide =
      read && glyph.Width == 2 && before == last - 1 && (after == last - 1 || after == last);
  // And it is the cell's only code point: a combining mark (joined to the character before it,
  // or to nothing) leaves the cursor where it was too, and printed again alone it would stand in
  // the cell by itself. A character of several UTF-8 bytes must be the cell's: the model shows
  // another for some (model_input.h); a byte of a code page or of a character set stands for the
  // cell as it is.
  bool alone = read && glyph.Chars[0] != 0 && glyph.Chars[1] == 0;
  if (alone && tail.Length > 1) {
    uint32_t codePoint = 0;
    codepage::DecodeUtf8(tail.Bytes, tail.Length, &codePoint);
    alone = codePoint == glyph.Chars[0];
  }
  wrap->Set = tracker->Modes().AutoWrap && row == rowAfter && (narrow || wide) && alone;
  // A printable ASCII byte that moved the cursor on by one cell and that the model shows as
  // itself: it stands just left of the terminal's cursor, one cell wide on every terminal,
  // wherever the model may think the cursor is (libvterm 0.1.4 knows no CSI s and CSI u, for one).
  // Printed again in the child's sets, which the drawing gives back, it shows as it did, whichever
  // set GL holds. Not a line-drawing character (its width is the terminal's), nor one behind a
  // single shift.
  auto c = static_cast<unsigned char>(tail.Bytes[0]);
  wrap->Glyph = !wrap->Set && !tail.SingleShifted && tail.Length == 1 && c >= 0x20 && c < 0x7f &&
                row == rowAfter && after == before + 1;
  // (And the cell must show the byte.)
  wrap->Glyph = wrap->Glyph && alone && glyph.Chars[0] == c;
  if (wrap->Set || wrap->Glyph) {
    wrap->Row = row;
    wrap->Col = before;
    wrap->Length = tail.Length;
    std::memcpy(wrap->Bytes, tail.Bytes, tail.Length);
  }
  return skip;
}

}  // namespace tolvane::posix
