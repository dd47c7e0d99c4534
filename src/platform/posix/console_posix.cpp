// The six console operations (platform/console.h) on POSIX: reads come from the model of the
// child's screen, writes go into our overlay of cells and are drawn at the next safe point.
#include "platform/console.h"
#include "platform/portable/codepage.h"
#include "platform/posix/passthrough.h"
#include "platform/posix/session.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/title.h"

namespace tolvane::platform {

namespace {

using posix::CellSpan;
using posix::ModelCell;
using posix::Session;

// The session when it draws, its model caught up with the child's output.
Session* Screen(ScreenHandle screen) {
  Session* s = static_cast<Session*>(screen);
  if (s == nullptr || !s->Drawing || s->Model == nullptr) {
    return nullptr;
  }
  posix::passthrough::CatchUp(s);
  return s;
}

// The cells of a read: nothing when the start lies outside the screen.
CellSpan ReadSpan(const Session& s, uint32_t count, CellPos start) {
  uint32_t skip = 0;
  return posix::ClipRun(count, start, s.Model->Rows(), s.Model->Cols(), false, &skip);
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
  Session* s = Screen(screen);
  if (s == nullptr) {
    return false;
  }
  CellSpan span = ReadSpan(*s, count, start);
  int cols = s->Model->Cols();
  for (int i = 0; i < span.Count; ++i) {
    ModelCell cell{};
    int at = span.First + i;
    s->Model->Cell(at / cols, at % cols, &cell);
    buffer[i] = convert(*s, cell);
  }
  *read = static_cast<uint32_t>(span.Count);
  return span.Count > 0 || count == 0;
}

}  // namespace

bool ReadScreenCharacters(ScreenHandle screen, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  return ReadCells(screen, buffer, count, start, read, [](const Session& s, const ModelCell& cell) {
    return CellByte(cell, s.CodePage);
  });
}

bool ReadScreenAttributes(ScreenHandle screen, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  return ReadCells(screen, buffer, count, start, read, [](const Session&, const ModelCell& cell) {
    return posix::PenAttribute(cell.Pen);
  });
}

bool WriteScreenAttributes(ScreenHandle screen, const Attribute* buffer, uint32_t count,
                           CellPos start, uint32_t* written) {
  *written = 0;
  Session* s = Screen(screen);
  if (s == nullptr) {
    return false;
  }
  *written = s->Overlay.WriteAttributes(buffer, count, start);
  return *written > 0 || count == 0;
}

bool WriteScreenCharacters(ScreenHandle screen, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  *written = 0;
  Session* s = Screen(screen);
  if (s == nullptr) {
    return false;
  }
  *written = s->Overlay.WriteCharacters(buffer, count, start);
  return *written > 0 || count == 0;
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  Session* s = Screen(&posix::TheSession());
  if (capacity > 0) {
    buffer[0] = '\0';
  }
  if (s == nullptr) {
    return 0;
  }
  return posix::CopyTitle(s->Title.Current(), buffer, capacity);
}

bool SetScreenTitle(const char* title) {
  Session* s = Screen(&posix::TheSession());
  if (s == nullptr) {
    return false;
  }
  // The same title again is not sent: the terminal shows it already.
  if (s->Title.Current() != title) {
    s->Title.Set(title);
    s->TitlePending = true;
  }
  return true;
}

}  // namespace tolvane::platform
