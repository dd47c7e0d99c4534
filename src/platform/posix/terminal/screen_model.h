// The model of the child's screen: libvterm's state layer, fed the same bytes that go to the real
// terminal, over a grid of cells of our own (screen_grid.h).
// It is only read: the cells of the node rows and of the erase cell, the cursor, and the cells
// that ghost repair paints again. Its own answers to the child's queries are dropped, since the
// real terminal answers them. Only the part of the libvterm API that 0.1.4 and 0.3.x share is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/posix/terminal/cell_pen.h"
#include "platform/posix/terminal/ghost_map.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {

// Where the cursor stood before and after the last character of a write, when nothing followed
// it there.
struct GlyphCursor {
  bool Seen;
  int Row, Col;
  int RowAfter, ColAfter;
};

struct ModelCell {
  uint32_t Chars[6];  // code points, ended by 0 when fewer; Chars[0] == 0 is an empty cell
  int Width;          // 1, 2 on the left half of a wide character, 0 on its right half
  CellPen Pen;
};

class ScreenModel {
 public:
  ScreenModel(int rows, int cols);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // The child's bytes, read by a stream tracker of the model's own.
  void Feed(const char* data, size_t length);
  // The same, read by the given tracker, which the model then follows: the session's, fed every
  // byte of the child's output this way or without a model (StreamTracker::Feed).
  void Feed(const char* data, size_t length, StreamTracker* reader);
  // Off, runs of printable ASCII go through libvterm's state one glyph at a time, as all other
  // text (PutText): for tests that compare the two.
  void SetTextAtOnce(bool on);
  // The last write's last character (GlyphCursor).
  const GlyphCursor& LastGlyph() const;
  void Resize(int rows, int cols);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // False outside the screen.
  bool Cell(int row, int col, ModelCell* cell) const;
  void Cursor(int* row, int* col) const;
  // The pen that the next character or erase takes.
  CellPen Pen() const;
  // A row of double width or height (ESC # 3..6) is on the screen: its cursor stops at half the
  // width.
  bool HasDoubleLines() const;
  // The columns that a row shows: half the width on a row of double width or height.
  int RowWidth(int row) const;
  bool AltScreen() const { return altScreen_; }

  // The marks of our cells on the terminal, moved as the model sees the terminal move cells.
  GhostMap& Ghosts() { return ghosts_; }
  const GhostMap& Ghosts() const { return ghosts_; }

  // What the state layer's callbacks report, kept public for them (in the .cpp file) only.
  void OnMove(const CellRect& dest, const CellRect& src);
  void OnDamage(const CellRect& rect);
  void OnAltScreen(bool on);
  void OnScreenReverse(bool on);

 private:
  friend struct ModelCallbacks;
  void WatchDamage();
  void KeepSavedCursorOnScreen(int rows, int cols);
  void Repeat(uint32_t count, const char* glyph, uint8_t length);
  void PutText(const char* bytes, size_t length);
  void WriteAhead(const char* bytes, size_t length);
  size_t PutOwn(const char* bytes, size_t length);
  void FeedOwn();
  bool LaneOpen();
  void EnsureAhead();
  void Settle(const char* next, size_t length);
  void Replay();
  void LibWrite(const char* bytes, size_t length);
  void SetLineSize(char final);
  void MakeRowsSingle(int rows);
  void KeepCursorOnRow();

  struct Impl;
  Impl* impl_;
  int rows_;
  int cols_;
  bool altScreen_ = false;
  bool screenReverse_ = false;  // DECSCNM (CSI ? 5 h): the whole screen shown in reverse video
  GhostMap ghosts_;
  std::vector<uint8_t> lineMarks_;  // one row's marks across a change of its size (SetLineSize)
};

}  // namespace tolvane::posix
