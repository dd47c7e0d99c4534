// The cells of the child's screen, beneath libvterm's state layer: what the state puts, moves and
// erases lands here. Rows live in a ring (a scroll of whole rows moves row indices, no cells), each
// screen (main and alternate) has its own; a row erased whole is one blank cell, and a row's cells
// are filled from it only as far as it is written again (a scrolled line costs no more at 500
// columns than at 80). A row holds storage for the cells that it has been filled as far as, not
// for the whole width, and the alternate screen none until it is first shown: memory follows what
// the child wrote, not the window's area. A wide character takes
// its cell and the right half next to it when the row has room; where it has none (the last column,
// a window of one column) it keeps its cell only and reads as a blank, as a terminal shows no half
// of a character.
//
// A cell is 12 bytes: one code point and the pen packed with the cell's flags (GridPen), so that
// writing a character stores three words and the pen is converted once per change, not per cell.
// A character with combining marks keeps its code points in a side store and the cell their
// index; the store is compacted when it has grown to twice the entries that the cells still use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/posix/terminal/cell_pen.h"

namespace tolvane::posix {

constexpr int kCellChars = 6;                 // a character and up to five combining marks
constexpr uint32_t kRightHalf = 0xffffffffu;  // the Char of the cell right of a wide character

// A pen packed into two words, with room for the flags of a cell in the second.
//   Front: bits 0-23 the foreground's index or RGB, 24-25 its kind, 26 bold, 27 italic, 28 blink,
//          29 reverse, 30 strike.
//   Back:  bits 0-23 the background's index or RGB, 24-25 its kind, 26-27 underline, then the
//          cell's flags (kCellWide and on), which a pen leaves 0.
struct GridPen {
  uint32_t Front;
  uint32_t Back;
};

constexpr uint32_t kCellWide = 1u << 28;       // the character is wide, with or without its half
constexpr uint32_t kCellTwo = 1u << 29;        // ...and its right half is next to it
constexpr uint32_t kCellProtected = 1u << 30;  // DECSCA: a selective erase passes over it
constexpr uint32_t kCellMarks = 1u << 31;      // Char is an index into the side store
constexpr uint32_t kCellFlags = kCellWide | kCellTwo | kCellProtected | kCellMarks;

GridPen PackPen(const CellPen& pen);
CellPen UnpackPen(const GridPen& pen);

struct GridCell {
  uint32_t Char;   // the code point, kRightHalf, or with kCellMarks the side store's index; 0 empty
  uint32_t Front;  // GridPen::Front
  uint32_t Back;   // GridPen::Back and the cell's flags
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
  const GridCell* At(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
      return nullptr;
    }
    const Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    if (col >= b.Filled[physical]) {
      return &b.Blanks[physical];
    }
    return &b.Rows[physical][static_cast<size_t>(col)];
  }
  // The code points of a cell (ended by 0 when fewer than kCellChars); the count.
  int Chars(const GridCell& cell, uint32_t* chars) const;
  // Its first code point (kRightHalf on a right half, 0 on an empty cell).
  uint32_t First(const GridCell& cell) const {
    return (cell.Back & kCellMarks) == 0 ? cell.Char
                                         : marks_[static_cast<size_t>(cell.Char) * kCellChars];
  }

  // A character of the given width at row, col, with the pen (its marks in chars, ended by 0).
  void Put(int row, int col, const uint32_t* chars, int width, const GridPen& pen,
           bool isProtected);
  // The same for one character without marks, narrow or wide (the most of any text).
  void PutSingle(int row, int col, uint32_t character, bool wide, const GridPen& pen,
                 bool isProtected) {
    GridCell* cell = Cell(row, col);
    if (cell == nullptr) {
      return;
    }
    PutInto(cell, col + 1 < cols_, character, wide, pen, isProtected);
  }
  // A row's cells for writing every column from col up to end (not before col, within the row; none
  // is read before RowWritten): the cells before col filled, room for the one at end. nullptr
  // outside the screen.
  GridCell* RowRoom(int row, int col, int end) {
    if (row < 0 || row >= rows_ || col < 0 || col > end || col >= cols_) {
      return nullptr;
    }
    Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    int filled = b.Filled[physical];
    if (col <= filled && (end < filled || filled == cols_)) {
      return b.Rows[physical].data();  // (filled already: the most of any write)
    }
    return MakeRoom(&b, physical, col, end);
  }
  // The cells from the column given to RowRoom up to end were written: the row is filled to end,
  // and the cell at end too (a wide character's half may go there next).
  void RowWritten(int row, int end) {
    Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    if (end >= b.Filled[physical] && b.Filled[physical] < cols_) {
      FilledTo(&b, physical, end);
    }
  }
  // One character without marks into a cell for writing; a wide one takes the cell to its right
  // too when the row has one (room).
  static void PutInto(GridCell* cell, bool room, uint32_t character, bool wide, const GridPen& pen,
                      bool isProtected) {
    uint32_t back = pen.Back | (isProtected ? kCellProtected : 0);
    cell->Char = character;
    cell->Front = pen.Front;
    cell->Back = back;
    if (wide) {
      cell->Back = back | kCellWide;
      if (room) {
        cell->Back = back | kCellWide | kCellTwo;
        cell[1] = GridCell{kRightHalf, pen.Front, back};
      }
    }
  }
  // Printable ASCII, one character a cell from row, col on: as many PutSingle calls, the row's
  // end not passed (the caller keeps col + count within it).
  void PutAscii(int row, int col, const char* bytes, size_t count, const GridPen& pen,
                bool isProtected);
  // The cells of src go to dest (same size); src's cells outside dest keep what they held.
  void Move(const GridRect& dest, const GridRect& src);
  // Empty cells with the pen; a selective erase passes over protected cells.
  void Erase(const GridRect& rect, const GridPen& pen, bool selective);
  // Shows the alternate screen or the main one again.
  void SelectScreen(bool alternate);
  bool Alternate() const { return alternate_; }
  // Moves the rows of the screen shown up by count (the top ones go), blank rows below.
  void ShiftUp(int count, const GridPen& pen);
  // The first row from the bottom at or below which every row is blank, above row `keep`.
  int BlankTail(int keep) const;
  // The entries of the side store (for tests of its bound).
  size_t MarkEntries() const { return marks_.size() / kCellChars; }

 private:
  struct Buffer {
    std::vector<std::vector<GridCell>> Rows;  // physical rows, each as far as it was filled
    std::vector<int> Ring;                    // screen row -> physical row
    std::vector<int> Filled;       // per physical row: its cells from this column on are its blank
    std::vector<GridCell> Blanks;  // per physical row: that blank (an empty cell with a pen)
  };
  // A row's cells for writing, all filled, nullptr outside the screen.
  GridCell* Row(int row) {
    if (row < 0 || row >= rows_) {
      return nullptr;
    }
    Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    if (b.Filled[physical] < cols_) {
      FillTo(&b, physical, cols_);
    }
    return b.Rows[physical].data();
  }
  // A cell for writing, and the one right of it (for a wide character's half), filled.
  GridCell* Cell(int row, int col) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
      return nullptr;
    }
    Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    int filled = b.Filled[physical];
    if (col + 1 >= filled && filled < cols_) {
      FillTo(&b, physical, col + kFillAhead);
    }
    return &b.Rows[physical][static_cast<size_t>(col)];
  }
  // Text goes left to right: a row is filled this many cells ahead of the one written.
  static constexpr int kFillAhead = 32;
  // Fills the row's cells with its blank up to column `end` (at most the row's end).
  void FillTo(Buffer* buffer, size_t physical, int end);
  GridCell* MakeRoom(Buffer* buffer, size_t physical, int col, int end);  // (RowRoom)
  void FilledTo(Buffer* buffer, size_t physical, int end);                // (RowWritten)
  uint32_t StoreMarks(const uint32_t* chars, int count);
  void CompactMarks();
  Buffer& Shown() { return alternate_ ? alt_ : main_; }
  const Buffer& Shown() const { return alternate_ ? alt_ : main_; }
  static void ResizeBuffer(Buffer* buffer, int oldRows, int oldCols, int rows, int cols);

  int rows_ = 0;
  int cols_ = 0;
  bool alternate_ = false;
  Buffer main_;
  Buffer alt_;
  std::vector<GridCell> rowScratch_;  // one row, for moves within a row
  std::vector<uint32_t> marks_;       // the side store: kCellChars code points an entry
  std::vector<uint32_t> remap_;       // the side store's compaction: old entry -> new one
  size_t marksLimit_ = 0;             // entries at which the store is compacted
};

}  // namespace tolvane::posix
