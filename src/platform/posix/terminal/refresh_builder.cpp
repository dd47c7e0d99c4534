#include "platform/posix/terminal/refresh_builder.h"

#include "common/text.h"
#include "platform/portable/codepage.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/line_drawing.h"

namespace tolvane::posix {

namespace {

// The characters of one cell, at most 6 code points of 4 bytes.
struct CellText {
  char Bytes[32];
  uint32_t Length;

  void Add(const char* bytes, uint32_t count) { Length = AppendText(Bytes, bytes, count); }
  void Set(const char* text) { Length = CopyText(Bytes, text); }
};

void AppendCodePoint(uint32_t cp, bool utf8Terminal, CellText* text) {
  if (!utf8Terminal) {
    char byte[2] = {cp >= 0x20 && cp < 0x7f ? static_cast<char>(cp) : '?', '\0'};
    text->Add(byte, 1);
    return;
  }
  char bytes[4];
  uint32_t n = codepage::EncodeUtf8(cp, bytes);
  text->Add(bytes, n);
}

// The characters of a model cell: all code points of a narrow or wide one, a blank for an empty
// cell or a right half. A terminal without UTF-8 gets one byte a cell: the cell's first code
// point, a line-drawing character as its byte of the DEC set (the result is then true, as the
// child drew it), anything else outside ASCII as '?'.
bool AppendModelText(const ModelCell& cell, bool utf8Terminal, CellText* text) {
  if (cell.Width == 0 || cell.Chars[0] == 0) {
    text->Add(" ", 1);
    return false;
  }
  if (!utf8Terminal) {
    if (cell.Width == 2) {
      text->Add("??", 2);
      return false;
    }
    char drawn[2] = {LineDrawingByte(cell.Chars[0]), '\0'};
    if (drawn[0] != 0) {
      text->Add(drawn, 1);
      return true;
    }
    AppendCodePoint(cell.Chars[0], false, text);
    return false;
  }
  for (int i = 0; i < 6 && cell.Chars[i] != 0; ++i) {
    AppendCodePoint(cell.Chars[i], true, text);
  }
  return false;
}

// A print of a cell's look on the terminal (FNV-1a over its SGR, text and set; never 0).
uint64_t PrintOf(const char* sgr, const char* text, bool lineDrawing) {
  uint64_t hash = 1469598103934665603ULL;
  auto add = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ULL;
  };
  for (const char* p = sgr; *p != '\0'; ++p) {
    add(static_cast<unsigned char>(*p));
  }
  add(0);
  for (const char* p = text; *p != '\0'; ++p) {
    add(static_cast<unsigned char>(*p));
  }
  add(lineDrawing ? 1 : 2);
  return hash | 1;
}

// Adds our cell's run unless the terminal shows that very cell there already (nothing moved or
// wrote over it since it was drawn): a refresh of an unchanged line writes nothing.
void AddOurCell(RunList* runs, GhostMap* ghosts, int row, int col, const char* sgr,
                const char* text, bool lineDrawing) {
  uint64_t print = PrintOf(sgr, text, lineDrawing);
  if (ghosts->ShowsDrawn(row, col, print)) {
    return;
  }
  if (AddRun(runs, row, col, 1, sgr, text, lineDrawing)) {
    ghosts->SetDrawn(row, col, print);
  }
}

ModelCell CellOf(const ScreenModel& model, int row, int col) {
  ModelCell cell{};
  if (!model.Cell(row, col, &cell)) {
    cell.Width = 1;
  }
  return cell;
}

}  // namespace

void ComposeRefresh(const OverlayLayer& overlay, int codePage, bool utf8Terminal,
                    ScreenModel* model, RefreshFrame* frame) {
  GhostMap& ghosts = model->Ghosts();
  model->Cursor(&frame->CursorRow, &frame->CursorCol);
  PenSgr(model->Pen(), frame->Pen);
  int rows = model->Rows() < overlay.Rows() ? model->Rows() : overlay.Rows();
  int cols = model->Cols() < overlay.Cols() ? model->Cols() : overlay.Cols();
  auto ours = [&](int row, int col) { return overlay.At(row, col) != nullptr; };

  // A row of double width shows only its first half: a cell past it, written there, would wrap
  // onto the next row. Such cells are neither drawn nor repaired while the row is double.
  auto width = [&](int row) {
    int shown = model->RowWidth(row);
    return shown < cols ? shown : cols;
  };

  // Ghosts first: the terminal holds copies of our cells where the model has the child's.
  for (int row = 0; row < rows; ++row) {
    const int rowCols = width(row);
    for (int col = 0; col < rowCols; ++col) {
      if (ghosts.At(row, col) != GhostMap::kGhost || ours(row, col)) {
        continue;
      }
      ModelCell cell = CellOf(*model, row, col);
      CellText text{};
      bool lineDrawing = false;
      int start = col;
      int cells = 1;
      if (cell.Width == 0 && col > 0 && !ours(row, col - 1) &&
          CellOf(*model, row, col - 1).Width == 2) {
        start = col - 1;  // repaint the whole wide character from its left half
        cell = CellOf(*model, row, start);
        cells = 2;
        AppendModelText(cell, utf8Terminal, &text);
      } else if (cell.Width == 2 && col + 1 < rowCols && !ours(row, col + 1)) {
        cells = 2;
        AppendModelText(cell, utf8Terminal, &text);
      } else {
        text.Set(" ");
        if (cell.Width == 1) {
          text.Set("");
          lineDrawing = AppendModelText(cell, utf8Terminal, &text);
        }
      }
      char sgr[kSgrCapacity];
      PenSgr(cell.Pen, sgr);
      // A ghost that finds no room stays one, for the next refresh.
      if (AddRun(&frame->Ghosts, row, start, cells, sgr, text.Bytes, lineDrawing)) {
        for (int k = start; k < start + cells; ++k) {
          ghosts.Set(row, k, GhostMap::kNone);
        }
      }
      col = start + cells - 1;
    }
  }

  // Then our cells, a blank added where an edge cuts a wide character of the model.
  for (int row = 0; row < rows; ++row) {
    const int rowCols = width(row);
    for (int col = 0; col < rowCols; ++col) {
      const OverlayCell* cell = overlay.At(row, col);
      if (cell == nullptr) {
        continue;
      }
      ModelCell under = CellOf(*model, row, col);
      char sgr[kSgrCapacity];
      if (under.Width == 0 && col > 0 && !ours(row, col - 1)) {
        ModelCell left = CellOf(*model, row, col - 1);
        PenSgr(left.Pen, sgr);
        AddOurCell(&frame->Cells, &ghosts, row, col - 1, sgr, " ", false);
      }
      CellText text{};
      bool lineDrawing = false;
      if (cell->HasCharacter) {
        AppendCodePoint(codepage::ToUnicode(codePage, cell->Character), utf8Terminal, &text);
      } else if (under.Width == 1) {
        lineDrawing = AppendModelText(under, utf8Terminal, &text);
      } else {
        text.Set(" ");
      }
      if (cell->HasAttribute) {
        AttributeSgr(cell->Color, sgr);
      } else {
        PenSgr(under.Pen, sgr);
      }
      AddOurCell(&frame->Cells, &ghosts, row, col, sgr, text.Bytes, lineDrawing);
      if (under.Width == 2 && col + 1 < rowCols && !ours(row, col + 1)) {
        PenSgr(under.Pen, sgr);
        AddOurCell(&frame->Cells, &ghosts, row, col + 1, sgr, " ", false);
      }
    }
  }
}

}  // namespace tolvane::posix
