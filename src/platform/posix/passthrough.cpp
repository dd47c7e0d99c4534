#include "platform/posix/passthrough.h"

#include "platform/posix/terminal/refresh_builder.h"
#include "platform/posix/terminal/screen_repaint.h"
#include "platform/posix/terminal_mode.h"

namespace tolvane::posix {

Passthrough& ThePassthrough() {
  static Passthrough passthrough;
  return passthrough;
}

namespace passthrough {

namespace {

StreamSafety SafetyOf(const Passthrough& p, bool cells) {
  if (!p.Tracker.AtGround()) {
    return StreamSafety::kUnsafe;
  }
  if (!cells) {
    return StreamSafety::kSafe;  // a title alone only needs a whole sequence behind it
  }
  const StreamModes& m = p.Tracker.Modes();
  int row = 0;
  int col = 0;
  p.Model->Cursor(&row, &col);
  bool lastColumn = (m.AutoWrap && col == p.Model->Cols() - 1) || p.Wrap.Set;
  if (m.SavedCursorOpen || lastColumn || m.SyncUpdate || m.HyperlinkOpen || m.LeftRightMargins) {
    return StreamSafety::kFragile;
  }
  return StreamSafety::kSafe;
}

}  // namespace

void Start(Passthrough* p, TerminalOutput* output, int rows, int cols, bool threaded) {
  p->Output = output;
  p->Tracker.SetRows(rows);
  if (!p->Drawing) {
    return;
  }
  p->Model = std::make_unique<ScreenModel>(rows, cols);
  p->Overlay.Resize(rows, cols);
  if (threaded) {
    p->Feed.Start(p);  // the model on a thread of its own, off the relay's path
  }
}

void CatchUp(Passthrough* p) {
  p->Feed.CatchUp();
  if (p->TitleSuperseded) {
    p->TitleSuperseded = false;
    p->TitlePending = false;
  }
}

bool TakesChunk(const Passthrough& p, size_t length) { return p.Feed.HasRoom(length); }

void OnChildOutput(Passthrough* p, const char* data, size_t length) {
  if (!p->Drawing) {
    WriteOutput(p->Output, data, length);
  } else if (p->Feed.Threaded()) {
    // The terminal first; the model takes the bytes on its thread.
    WriteOutput(p->Output, data, length);
    p->Feed.Push(p, data, length);
  } else {
    FeedPassthrough(p, data, length);
    CatchUp(p);
    WriteOutput(p->Output, data, length);
  }
}

void BeginWait(Passthrough* p, int64_t now, uint32_t milliseconds) {
  p->Schedule.BeginWait(now, milliseconds);
  if (p->SkipRefresh) {
    p->Overlay.ClearPending();
    p->SkipRefresh = false;
  }
  CatchUp(p);
  if (p->Drawing && (p->Overlay.Pending() || p->TitlePending || p->Model->Ghosts().HasGhosts())) {
    p->Schedule.MarkDue(now);
  }
}

bool WaitOver(const Passthrough& p, int64_t now) { return p.Schedule.WaitOver(now); }

bool RefreshDue(const Passthrough& p, int64_t now) { return p.Drawing && p.Schedule.TryNow(now); }

int64_t Timeout(const Passthrough& p, int64_t now) { return p.Schedule.Timeout(now); }

void Refresh(Passthrough* p, int64_t now) {
  if (!p->Output->Queue.empty()) {
    // The terminal takes no more now: like a point inside a sequence, tried again shortly.
    p->Schedule.Attempt(now, StreamSafety::kUnsafe);
    return;
  }
  CatchUp(p);  // the refresh reads the model as the child's bytes left it
  bool cells = p->Overlay.Pending() || p->Model->Ghosts().HasGhosts();
  // A cursor saved again begins a new fragile state, with a cap of its own: the child's new save
  // is as much at risk as the first.
  RefreshStep step = p->Schedule.Attempt(now, SafetyOf(*p, cells), p->Tracker.SaveCount());
  if (step == RefreshStep::kWait) {
    return;
  }
  // One frame and one output buffer for every refresh: no heap on the way to the terminal.
  static RefreshFrame frame;
  static char bytes[kRefreshCapacity];
  frame.Ghosts.Count = 0;
  frame.Cells.Count = 0;
  frame.Modes = p->Tracker.Modes();
  frame.Utf8Terminal = p->Utf8Terminal;
  if (cells) {
    ComposeRefresh(p->Overlay, p->CodePage, p->Utf8Terminal, p->Model.get(), &frame);
  }
  // A pending wrap is drawn over only when forced; a combining mark may come behind any glyph.
  frame.ReprintGlyph = (step == RefreshStep::kDrawForced && p->Wrap.Set) || p->Wrap.Glyph;
  frame.Wrap = p->Wrap;
  frame.HasTitle = p->TitlePending;
  frame.Title = p->Title.Current().c_str();
  uint32_t length = RenderRefresh(frame, bytes, sizeof bytes);
  WriteOutput(p->Output, bytes, length);
  p->Overlay.ClearPending();
  p->TitlePending = false;
  p->Schedule.Done();
}

void SendTitle(Passthrough* p) {
  if (!p->TitlePending || !p->Output->Queue.empty()) {
    return;
  }
  CatchUp(p);
  if (!p->TitlePending || !p->Tracker.AtGround()) {
    return;
  }
  static RefreshFrame frame;
  static char bytes[kRefreshCapacity];
  frame.Ghosts.Count = 0;
  frame.Cells.Count = 0;
  frame.HasTitle = true;
  frame.Title = p->Title.Current().c_str();
  frame.Utf8Terminal = p->Utf8Terminal;
  WriteOutput(p->Output, bytes, RenderRefresh(frame, bytes, sizeof bytes));
  p->TitlePending = false;
}

void Resize(Passthrough* p, int rows, int cols) {
  CatchUp(p);
  if (p->Model == nullptr || rows <= 0 || cols <= 0 ||
      (rows == p->Model->Rows() && cols == p->Model->Cols())) {
    return;
  }
  p->Model->Resize(rows, cols);
  p->Overlay.Resize(rows, cols);
  p->Tracker.SetRows(rows);
  p->Tracker.ResetScrollRegion();
  p->Wrap.Set = false;
  p->Wrap.Glyph = false;
  p->SkipRefresh = true;  // the child repaints first; the terminal may have reflowed
  if (!p->TitlePending) {
    p->Schedule.Done();
  }
}

void Repaint(Passthrough* p) {
  CatchUp(p);
  std::string paint;
  if (p->Model->AltScreen()) {
    paint.append("\x1b[?1049h");
  }
  AppendScreenRepaint(*p->Model, p->Tracker.Modes(), p->Utf8Terminal, &paint);
  WriteOutput(p->Output, paint.data(), paint.size());
  SetLeaveBytes(p->Model->AltScreen() ? kLeaveAlt : kLeaveMain);
  CellRect all{0, p->Model->Rows(), 0, p->Model->Cols()};
  p->Model->Ghosts().Clear(all);
  p->SkipRefresh = false;
  if (p->Title.Ours() && !p->Title.Current().empty()) {
    p->TitlePending = true;  // a title of the child's own gets the caption at the next tick
  }
}

void AppendLeaveBytes(Passthrough* p, bool cut, std::string* bytes) {
  CatchUp(p);  // the modes to turn off are those the child's bytes left
  if (cut || !p->Tracker.AtGround()) {
    bytes->push_back('\x18');
  }
  AppendLeave(p->Tracker.Modes(), bytes);
}

}  // namespace passthrough

}  // namespace tolvane::posix
