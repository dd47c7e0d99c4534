// Our own cells: what the status line writes, kept apart from the child's screen until the next
// refresh draws it on top. Cells are addressed as the console addresses them: a run of cells that
// passes the end of a row goes on at the start of the next one.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types.h"

namespace tolvane::posix {

struct OverlayCell {
  bool Pending;       // written since the last refresh
  bool HasCharacter;  // the character was written (else the child's stays)
  bool HasAttribute;  // the attribute was written (else the child's stays)
  uint8_t Character;  // a code page byte
  Attribute Color;
};

// The cells of a run that lie on the screen: from linear cell First on, Count cells.
struct CellSpan {
  int First;
  int Count;
};

// A run of count cells from start on, clipped to a screen of rows x cols. A start outside the
// screen gives no cells; for writes (clipLeft) a start left of column 0 on a screen row drops the
// cells that fall left of the screen instead. Skip is the number of run cells dropped in front.
CellSpan ClipRun(uint32_t count, CellPos start, int rows, int cols, bool clipLeft, uint32_t* skip);

class OverlayLayer {
 public:
  void Resize(int rows, int cols);  // forgets every cell

  // Store the cells that lie on the screen; return how many were stored.
  uint32_t WriteCharacters(const char* characters, uint32_t count, CellPos start);
  uint32_t WriteAttributes(const Attribute* colors, uint32_t count, CellPos start);

  bool Pending() const { return pendingCount_ > 0; }
  const OverlayCell* At(int row, int col) const;

  // A refresh has drawn the pending cells, or they are dropped.
  void ClearPending();

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  OverlayCell* Touch(int index);

  int rows_ = 0;
  int cols_ = 0;
  std::vector<OverlayCell> cells_;
  int pendingCount_ = 0;
};

}  // namespace tolvane::posix
