/*
 * Keeps a grid of cells, row after row, in which a cell counts as written only while its Pending
 * flag is set. Both writers clip their run with ClipRun, then take each cell through Touch, which
 * keeps pendingCount_ equal to the number of flagged cells. Until Resize gives the grid a size,
 * writes store nothing.
 */
#include "platform/posix/terminal/overlay_layer.h"

#include <cstddef>

namespace tolvane::posix {

CellSpan ClipRun(uint32_t count, CellPos start, int rows, int cols, bool clipLeft, uint32_t* skip) {
  *skip = 0;
  if (rows <= 0 || cols <= 0 || start.Y < 0 || start.Y >= rows || start.X >= cols) {
    return CellSpan{0, 0};
  }
  int x = start.X;
  if (x < 0) {
    if (!clipLeft) {
      return CellSpan{0, 0};
    }
    // With X = -3, a count of 10 skips 3 and leaves 7 cells from column 0; a count of 2 leaves
    // none.
    uint32_t dropped = static_cast<uint32_t>(-x);
    if (dropped >= count) {
      *skip = count;
      return CellSpan{0, 0};
    }
    *skip = dropped;
    count -= dropped;
    x = 0;
  }
  // The run is cut only at the end of the screen: on 25 x 80, 20 cells from row 24, column 70 give
  // First 1990 and Count 10.
  long first = static_cast<long>(start.Y) * cols + x;
  long room = static_cast<long>(rows) * cols - first;
  long n = static_cast<long>(count) < room ? static_cast<long>(count) : room;
  return CellSpan{static_cast<int>(first), static_cast<int>(n)};
}

void OverlayLayer::Resize(int rows, int cols) {
  rows_ = rows > 0 ? rows : 0;
  cols_ = cols > 0 ? cols : 0;
  cells_.assign(static_cast<std::size_t>(rows_) * cols_, OverlayCell{});
  pendingCount_ = 0;
}

OverlayCell* OverlayLayer::Touch(int index) {
  OverlayCell* cell = &cells_[static_cast<std::size_t>(index)];
  // ClearPending lowers only the flag, so the first write after it wipes the old contents here. A
  // later write keeps them, letting character and attribute arrive in either order.
  if (!cell->Pending) {
    *cell = OverlayCell{};
    cell->Pending = true;
    ++pendingCount_;
  }
  return cell;
}

uint32_t OverlayLayer::WriteCharacters(const char* characters, uint32_t count, CellPos start) {
  uint32_t skip = 0;
  CellSpan span = ClipRun(count, start, rows_, cols_, true, &skip);
  for (int i = 0; i < span.Count; ++i) {
    OverlayCell* cell = Touch(span.First + i);
    cell->HasCharacter = true;
    cell->Character = static_cast<uint8_t>(characters[skip + i]);
  }
  return static_cast<uint32_t>(span.Count);
}

uint32_t OverlayLayer::WriteAttributes(const Attribute* colors, uint32_t count, CellPos start) {
  uint32_t skip = 0;
  CellSpan span = ClipRun(count, start, rows_, cols_, true, &skip);
  for (int i = 0; i < span.Count; ++i) {
    OverlayCell* cell = Touch(span.First + i);
    cell->HasAttribute = true;
    cell->Color = colors[skip + i];
  }
  return static_cast<uint32_t>(span.Count);
}

const OverlayCell* OverlayLayer::At(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    return nullptr;
  }
  const OverlayCell* cell = &cells_[static_cast<std::size_t>(row) * cols_ + col];
  return cell->Pending ? cell : nullptr;
}

void OverlayLayer::ClearPending() {
  for (OverlayCell& cell : cells_) {
    cell.Pending = false;
  }
  pendingCount_ = 0;
}

}  // namespace tolvane::posix
