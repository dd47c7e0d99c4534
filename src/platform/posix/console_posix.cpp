// The six console operations (platform/console.h) on POSIX: reads come from the model of the
// child's screen, writes go into our overlay of cells and are drawn at the next safe point.
#include "platform/console.h"
#include "platform/portable/codepage.h"
#include "platform/posix/passthrough.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/title.h"

namespace tolvane::platform {

namespace {

using posix::CellSpan;
using posix::ModelCell;
using posix::Passthrough;

// The passthrough when it draws, its model caught up with the child's output.
Passthrough* Screen(ScreenHandle screen) {
  Passthrough* p = static_cast<Passthrough*>(screen);
  if (p == nullptr || !p->Drawing || p->Model == nullptr) {
    return nullptr;
  }
  posix::passthrough::CatchUp(p);
  return p;
}

// The cells of a read: nothing when the start lies outside the screen.
CellSpan ReadSpan(const Passthrough& p, uint32_t count, CellPos start) {
  uint32_t skip = 0;
  return posix::ClipRun(count, start, p.Model->Rows(), p.Model->Cols(), false, &skip);
}

// A cell read back as a code page byte: a blank for an empty cell, '?' for either half of a wide
// character and for a character the code page lacks.
char CellByte(const ModelCell& cell, int codePage) {
  if (cell.Width != 1) {
    return '?';
  }
  return static_cast<char>(codepage::FromUnicode(codePage, cell.Chars[0]));
}

// Reads the cells of a span through convert, one value per cell; a start outside the screen
// reads nothing.
template <typename Value, typename Convert>
bool ReadCells(ScreenHandle screen, Value* buffer, uint32_t count, CellPos start, uint32_t* read,
               Convert convert) {
  *read = 0;
  Passthrough* p = Screen(screen);
  if (p == nullptr) {
    return false;
  }
  CellSpan span = ReadSpan(*p, count, start);
  int cols = p->Model->Cols();
  for (int i = 0; i < span.Count; ++i) {
    ModelCell cell{};
    int at = span.First + i;
    p->Model->Cell(at / cols, at % cols, &cell);
    buffer[i] = convert(*p, cell);
  }
  *read = static_cast<uint32_t>(span.Count);
  return span.Count > 0 || count == 0;
}

}  // namespace

bool ReadScreenCharacters(ScreenHandle screen, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  return ReadCells(
      screen, buffer, count, start, read,
      [](const Passthrough& p, const ModelCell& cell) { return CellByte(cell, p.CodePage); });
}

bool ReadScreenAttributes(ScreenHandle screen, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  return ReadCells(
      screen, buffer, count, start, read,
      [](const Passthrough&, const ModelCell& cell) { return posix::PenAttribute(cell.Pen); });
}

bool WriteScreenAttributes(ScreenHandle screen, const Attribute* buffer, uint32_t count,
                           CellPos start, uint32_t* written) {
  *written = 0;
  Passthrough* p = Screen(screen);
  if (p == nullptr) {
    return false;
  }
  *written = p->Overlay.WriteAttributes(buffer, count, start);
  return *written > 0 || count == 0;
}

bool WriteScreenCharacters(ScreenHandle screen, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  *written = 0;
  Passthrough* p = Screen(screen);
  if (p == nullptr) {
    return false;
  }
  *written = p->Overlay.WriteCharacters(buffer, count, start);
  return *written > 0 || count == 0;
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  Passthrough* p = Screen(&posix::ThePassthrough());
  if (capacity > 0) {
    buffer[0] = '\0';
  }
  if (p == nullptr) {
    return 0;
  }
  return posix::CopyTitle(p->Title.Current(), buffer, capacity);
}

bool SetScreenTitle(const char* title) {
  Passthrough* p = Screen(&posix::ThePassthrough());
  if (p == nullptr) {
    return false;
  }
  // The same title again is not sent: the terminal shows it already.
  if (p->Title.Current() != title) {
    p->Title.Set(title);
    p->TitlePending = true;
  }
  return true;
}

}  // namespace tolvane::platform
