#include "platform/posix/terminal/screen_grid.h"

#include <algorithm>

namespace tolvane::posix {

namespace {

GridCell BlankCell(const CellPen& pen) {
  GridCell cell{};
  cell.Pen = pen;
  cell.Width = 1;
  return cell;
}

}  // namespace

void ScreenGrid::ResizeBuffer(Buffer* buffer, int oldRows, int oldCols, int rows, int cols) {
  std::vector<GridCell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols),
                              BlankCell(CellPen{}));
  std::vector<uint8_t> blank(static_cast<size_t>(rows), 1);
  std::vector<GridCell> blanks(static_cast<size_t>(rows), BlankCell(CellPen{}));
  for (int r = 0; r < std::min(rows, oldRows); ++r) {
    auto from = static_cast<size_t>(buffer->Ring[static_cast<size_t>(r)]);
    auto to = static_cast<size_t>(r);
    blanks[to] = buffer->Blanks[from];
    GridCell* target = &cells[to * static_cast<size_t>(cols)];
    if (buffer->Blank[from] != 0 && cols <= oldCols) {
      std::fill(target, target + cols, blanks[to]);
      continue;  // a blank row stays one
    }
    if (buffer->Blank[from] != 0) {
      std::fill(target, target + oldCols, blanks[to]);
    } else {
      const GridCell* source = &buffer->Cells[from * static_cast<size_t>(oldCols)];
      std::copy(source, source + std::min(cols, oldCols), target);
    }
    std::fill(target + std::min(cols, oldCols), target + cols, BlankCell(CellPen{}));
    blank[to] = 0;
  }
  buffer->Cells.swap(cells);
  buffer->Blank.swap(blank);
  buffer->Blanks.swap(blanks);
  buffer->Ring.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    buffer->Ring[static_cast<size_t>(r)] = r;
  }
}

void ScreenGrid::Resize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  ResizeBuffer(&main_, rows_, cols_, rows, cols);
  ResizeBuffer(&alt_, rows_, cols_, rows, cols);
  rows_ = rows;
  cols_ = cols;
  rowScratch_.resize(static_cast<size_t>(cols));
}

GridCell* ScreenGrid::Row(int row) {
  if (row < 0 || row >= rows_) {
    return nullptr;
  }
  Buffer& b = Shown();
  auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
  GridCell* cells = &b.Cells[physical * static_cast<size_t>(cols_)];
  if (b.Blank[physical] != 0) {
    std::fill(cells, cells + cols_, b.Blanks[physical]);
    b.Blank[physical] = 0;
  }
  return cells;
}

GridCell* ScreenGrid::Cell(int row, int col) {
  if (col < 0 || col >= cols_) {
    return nullptr;
  }
  GridCell* cells = Row(row);
  return cells == nullptr ? nullptr : cells + col;
}

const GridCell* ScreenGrid::At(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    return nullptr;
  }
  const Buffer& b = Shown();
  auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
  if (b.Blank[physical] != 0) {
    return &b.Blanks[physical];
  }
  return &b.Cells[physical * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

void ScreenGrid::Put(int row, int col, const uint32_t* chars, int width, const CellPen& pen,
                     bool isProtected) {
  GridCell* cell = Cell(row, col);
  if (cell == nullptr) {
    return;
  }
  int k = 0;
  for (; k < kCellChars && chars[k] != 0; ++k) {
    cell->Chars[k] = chars[k];
  }
  for (; k < kCellChars; ++k) {
    cell->Chars[k] = 0;
  }
  cell->Pen = pen;
  cell->Protected = isProtected;
  cell->Wide = width >= 2;
  // The right half only where the row has a column for it; a character that the state takes for
  // wider still (marks that widen it) covers no more than the row holds.
  int halves = 0;
  for (int c = col + 1; c < col + width && c < cols_; ++c) {
    GridCell* half = Cell(row, c);
    *half = BlankCell(pen);
    half->Chars[0] = kRightHalf;
    half->Protected = isProtected;
    ++halves;
  }
  cell->Width = cell->Wide && halves > 0 ? 2 : 1;
}

void ScreenGrid::Move(const GridRect& dest, const GridRect& src) {
  int height = dest.Bottom - dest.Top;
  int width = dest.Right - dest.Left;
  if (height <= 0 || width <= 0) {
    return;
  }
  Buffer& b = Shown();
  if (dest.Left == 0 && dest.Right == cols_ && src.Left == 0 && src.Right == cols_) {
    // Whole rows: the ring's indices rotate over the rows that dest and src span, and the rows
    // that src leaves keep the cells that dest lost (they are erased next, by the caller).
    int top = std::min(dest.Top, src.Top);
    int bottom = std::max(dest.Bottom, src.Bottom);
    auto first = b.Ring.begin() + top;
    auto last = b.Ring.begin() + bottom;
    if (src.Top > dest.Top) {
      std::rotate(first, first + (src.Top - dest.Top), last);
    } else {
      std::rotate(first, last - (dest.Top - src.Top), last);
    }
    return;
  }
  auto copyRow = [this, width](int toRow, int toCol, int fromRow, int fromCol) {
    for (int k = 0; k < width; ++k) {
      rowScratch_[static_cast<size_t>(k)] = *At(fromRow, fromCol + k);
    }
    GridCell* target = Row(toRow) + toCol;
    std::copy(rowScratch_.begin(), rowScratch_.begin() + width, target);
  };
  if (src.Top < dest.Top) {
    for (int r = height - 1; r >= 0; --r) {
      copyRow(dest.Top + r, dest.Left, src.Top + r, src.Left);
    }
  } else {
    for (int r = 0; r < height; ++r) {
      copyRow(dest.Top + r, dest.Left, src.Top + r, src.Left);
    }
  }
}

void ScreenGrid::Erase(const GridRect& rect, const CellPen& pen, bool selective) {
  GridCell blank = BlankCell(pen);
  int left = std::max(rect.Left, 0);
  int right = std::min(rect.Right, cols_);
  if (left >= right) {
    return;
  }
  Buffer& b = Shown();
  for (int r = std::max(rect.Top, 0); r < std::min(rect.Bottom, rows_); ++r) {
    if (!selective && left == 0 && right == cols_) {
      auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(r)]);
      b.Blank[physical] = 1;  // the whole row: one blank cell stands for it
      b.Blanks[physical] = blank;
      continue;
    }
    GridCell* row = Row(r);  // a row's cells lie side by side
    if (!selective) {
      std::fill(row + left, row + right, blank);
      continue;
    }
    for (int c = left; c < right; ++c) {
      if (!row[c].Protected) {
        row[c] = blank;
      }
    }
  }
}

void ScreenGrid::SelectScreen(bool alternate) { alternate_ = alternate; }

void ScreenGrid::ShiftUp(int count, const CellPen& pen) {
  if (count <= 0) {
    return;
  }
  count = std::min(count, rows_);
  Buffer& b = Shown();
  std::rotate(b.Ring.begin(), b.Ring.begin() + count, b.Ring.end());
  Erase(GridRect{rows_ - count, rows_, 0, cols_}, pen, false);
}

int ScreenGrid::BlankTail(int keep) const {
  int row = rows_;
  while (row > keep + 1) {
    bool blank = true;
    for (int c = 0; c < cols_ && blank; ++c) {
      blank = At(row - 1, c)->Chars[0] == 0;
    }
    if (!blank) {
      break;
    }
    --row;
  }
  return row;
}

}  // namespace tolvane::posix
