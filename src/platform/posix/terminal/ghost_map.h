// Where the terminal shows cells of ours. The terminal moves them with the child's text when the
// child scrolls or inserts or deletes lines or characters; the child never repaints those copies,
// because its own view holds its text there. Such moved copies are ghosts, and the next refresh
// repaints them from the model. Each screen (main and alternate) has its own marks.
//
// The model reports every scroll and every write, so both are cheap when no mark of ours is on
// the screen or on the rows concerned: a count of marks per row lets them return at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix/terminal/zeroed_pages.h"

namespace tolvane::posix {

// A rectangle of cells: rows [Top, Bottom) and columns [Left, Right).
struct CellRect {
  int Top, Bottom, Left, Right;
};

class GhostMap {
 public:
  enum Mark : uint8_t { kNone, kDrawn, kGhost };

  void Resize(int rows, int cols);  // keeps the marks of the part that stays

  // Our cell now stands here (kDrawn), or the model's own cell again (kNone).
  void Set(int row, int col, Mark mark);
  Mark At(int row, int col) const;
  // Our cell drawn here, with a print of its look (its bytes and SGR; never 0); and whether the
  // terminal still shows exactly that: the cell is drawn and nothing moved or wrote over it.
  void SetDrawn(int row, int col, uint64_t print);
  bool ShowsDrawn(int row, int col, uint64_t print) const;

  // The terminal moved the cells of src to dest (same size): marks travel with them and become
  // ghosts; what the move uncovered holds none of ours.
  void Move(const CellRect& dest, const CellRect& src);

  // The child wrote or erased there: none of ours stands there any more.
  void Clear(const CellRect& rect);

  // The terminal shows the other screen now; the marks of the one left behind are kept for when
  // it comes back. Entering the alternate screen starts it empty.
  void SelectScreen(bool alternate);

  // The last change was a Clear of the whole screen shown that did not happen on the terminal:
  // its marks come back. (Nothing happens when another change came between.)
  void UndoWholeClear();

  bool HasGhosts() const;
  // No mark of ours on the screen shown: a move or a write there changes nothing.
  bool Empty() const { return shown_.Total == 0; }

 private:
  // The marks of one screen and how many cells of each row hold one.
  struct Screen {
    std::vector<uint8_t> Marks;
    // Of the cells marked kDrawn (SetDrawn): as large as the screen, in room only where drawn
    // (our cells take a row or two), so no refresh allocates.
    ZeroedPages Prints;
    std::vector<int> RowMarks;
    int Total = 0;
  };

  int Index(int row, int col) const { return row * cols_ + col; }
  static uint64_t* Prints(Screen* screen) { return static_cast<uint64_t*>(screen->Prints.Data()); }
  bool Inside(const CellRect& rect) const;
  void CountRow(Screen* screen, int row) const;
  void MoveRows(const CellRect& dest, const CellRect& src);
  void MoveCells(const CellRect& dest, const CellRect& src);

  int rows_ = 0;
  int cols_ = 0;
  bool alternate_ = false;
  Screen shown_;  // the screen shown
  Screen other_;  // the screen not shown
  // The marks of the screen shown before the last Clear of all of it (a Clear leaves prints).
  std::vector<uint8_t> clearedMarks_;
  std::vector<int> clearedRowMarks_;
  int clearedTotal_ = 0;
  bool undoable_ = false;  // and that Clear was the last change
};

}  // namespace tolvane::posix
