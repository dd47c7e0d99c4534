// The cells of the child's screen, beneath libvterm's state layer: what the state puts, moves and
// erases lands here. Rows live in a ring (a scroll of whole rows moves row indices, no cells), each
// screen (main and alternate) has its own; a row erased whole is one blank cell until it is
// written again (a scrolled line costs no more at 500 columns than at 80). A wide character takes
// its cell and the right half next to it when the row has room; where it has none (the last column,
// a window of one column) it keeps its cell only and reads as a blank, as a terminal shows no half
// of a character.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix/terminal/cell_pen.h"

namespace tolvane::posix {

constexpr int kCellChars = 6;                 // a character and up to five combining marks
constexpr uint32_t kRightHalf = 0xffffffffu;  // Chars[0] of the cell right of a wide character

struct GridCell {
  uint32_t Chars[kCellChars];  // ended by 0 when fewer; 0 first is an empty cell
  CellPen Pen;
  uint8_t Width;   // 1, or 2 for a wide character that has its right half next to it
  bool Wide;       // the character is wide (two cells), with or without room for its half
  bool Protected;  // DECSCA: a selective erase passes over it
};

// A rectangle of cells: rows [Top, Bottom) and columns [Left, Right).
struct GridRect {
  int Top, Bottom, Left, Right;
};

class ScreenGrid {
 public:
  void Resize(int rows, int cols);  // keeps the top left part of both screens
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // The cell shown, or nullptr outside the screen.
  const GridCell* At(int row, int col) const;

  // A character of the given width at row, col, with the pen (its marks in chars).
  void Put(int row, int col, const uint32_t* chars, int width, const CellPen& pen,
           bool isProtected);
  // The same for one narrow character without marks.
  void PutNarrow(int row, int col, uint32_t character, const CellPen& pen, bool isProtected) {
    GridCell* cell = Cell(row, col);
    if (cell != nullptr) {
      cell->Chars[0] = character;
      cell->Chars[1] = 0;  // (reads stop at the first 0)
      cell->Pen = pen;
      cell->Width = 1;
      cell->Wide = false;
      cell->Protected = isProtected;
    }
  }
  // The cells of src go to dest (same size); src's cells outside dest keep what they held.
  void Move(const GridRect& dest, const GridRect& src);
  // Empty cells with the pen; a selective erase passes over protected cells.
  void Erase(const GridRect& rect, const CellPen& pen, bool selective);
  // Shows the alternate screen or the main one again.
  void SelectScreen(bool alternate);
  bool Alternate() const { return alternate_; }
  // Moves the rows of the screen shown up by count (the top ones go), blank rows below.
  void ShiftUp(int count, const CellPen& pen);
  // The first row from the bottom at or below which every row is blank, above row `keep`.
  int BlankTail(int keep) const;

 private:
  struct Buffer {
    std::vector<GridCell> Cells;   // physical rows of cols_ cells each
    std::vector<int> Ring;         // screen row -> physical row
    std::vector<uint8_t> Blank;    // per physical row: every cell is its Blanks cell
    std::vector<GridCell> Blanks;  // per physical row: that cell (an empty cell with a pen)
  };
  // A row's cells for writing (a blank row filled first), nullptr outside the screen.
  GridCell* Row(int row);
  GridCell* Cell(int row, int col);
  Buffer& Shown() { return alternate_ ? alt_ : main_; }
  const Buffer& Shown() const { return alternate_ ? alt_ : main_; }
  static void ResizeBuffer(Buffer* buffer, int oldRows, int oldCols, int rows, int cols);

  int rows_ = 0;
  int cols_ = 0;
  bool alternate_ = false;
  Buffer main_;
  Buffer alt_;
  std::vector<GridCell> rowScratch_;  // one row, for moves within a row
};

}  // namespace tolvane::posix
