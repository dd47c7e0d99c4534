#include "platform/posix/passthrough.h"

#include "platform/posix/terminal/refresh_builder.h"

namespace tolvane::posix::passthrough {

namespace {

StreamSafety SafetyOf(const Session& s, bool cells) {
  if (!s.Tracker.AtGround()) {
    return StreamSafety::kUnsafe;
  }
  if (!cells) {
    return StreamSafety::kSafe;  // a title alone only needs a whole sequence behind it
  }
  const StreamModes& m = s.Tracker.Modes();
  int row = 0;
  int col = 0;
  s.Model->Cursor(&row, &col);
  bool lastColumn = (m.AutoWrap && col == s.Model->Cols() - 1) || s.Wrap.Set;
  if (m.SavedCursorOpen || lastColumn || m.SyncUpdate || m.HyperlinkOpen || m.LeftRightMargins) {
    return StreamSafety::kFragile;
  }
  return StreamSafety::kSafe;
}

}  // namespace

void CatchUp(Session* s) {
  s->Feed.CatchUp();
  if (s->TitleSuperseded) {
    s->TitleSuperseded = false;
    s->TitlePending = false;
  }
}

void OnChildOutput(Session* s, const char* data, size_t length) {
  if (!s->Drawing) {
    WriteOutput(s, data, length);
  } else if (s->Feed.Threaded()) {
    WriteOutput(s, data, length);  // the terminal first; the model takes the bytes on its thread
    s->Feed.Push(s, data, length);
  } else {
    FeedSession(s, data, length);
    CatchUp(s);
    WriteOutput(s, data, length);
  }
}

void BeginWait(Session* s, int64_t now, uint32_t milliseconds) {
  s->Schedule.BeginWait(now, milliseconds);
  if (s->SkipRefresh) {
    s->Overlay.ClearPending();
    s->SkipRefresh = false;
  }
  CatchUp(s);
  if (s->Drawing && (s->Overlay.Pending() || s->TitlePending || s->Model->Ghosts().HasGhosts())) {
    s->Schedule.MarkDue(now);
  }
}

void Refresh(Session* s, int64_t now) {
  if (!s->OutQueue.empty()) {
    // The terminal takes no more now: like a point inside a sequence, tried again shortly.
    s->Schedule.Attempt(now, StreamSafety::kUnsafe);
    return;
  }
  CatchUp(s);  // the refresh reads the model as the child's bytes left it
  bool cells = s->Overlay.Pending() || s->Model->Ghosts().HasGhosts();
  // A cursor saved again begins a new fragile state, with a cap of its own: the child's new save
  // is as much at risk as the first.
  RefreshStep step = s->Schedule.Attempt(now, SafetyOf(*s, cells), s->Tracker.SaveCount());
  if (step == RefreshStep::kWait) {
    return;
  }
  // One frame and one output buffer for every refresh: no heap on the way to the terminal.
  static RefreshFrame frame;
  static char bytes[kRefreshCapacity];
  frame.Ghosts.Count = 0;
  frame.Cells.Count = 0;
  frame.Modes = s->Tracker.Modes();
  frame.Utf8Terminal = s->Utf8Terminal;
  if (cells) {
    ComposeRefresh(s->Overlay, s->CodePage, s->Utf8Terminal, s->Model.get(), &frame);
  }
  // A pending wrap is drawn over only when forced; a combining mark may come behind any glyph.
  frame.ReprintGlyph = (step == RefreshStep::kDrawForced && s->Wrap.Set) || s->Wrap.Glyph;
  frame.Wrap = s->Wrap;
  frame.HasTitle = s->TitlePending;
  frame.Title = s->Title.Current().c_str();
  uint32_t length = RenderRefresh(frame, bytes, sizeof bytes);
  WriteOutput(s, bytes, length);
  s->Overlay.ClearPending();
  s->TitlePending = false;
  s->Schedule.Done();
}

void SendTitle(Session* s) {
  if (!s->TitlePending || !s->OutQueue.empty()) {
    return;
  }
  CatchUp(s);
  if (!s->TitlePending || !s->Tracker.AtGround()) {
    return;
  }
  static RefreshFrame frame;
  static char bytes[kRefreshCapacity];
  frame.Ghosts.Count = 0;
  frame.Cells.Count = 0;
  frame.HasTitle = true;
  frame.Title = s->Title.Current().c_str();
  frame.Utf8Terminal = s->Utf8Terminal;
  WriteOutput(s, bytes, RenderRefresh(frame, bytes, sizeof bytes));
  s->TitlePending = false;
}

void Resize(Session* s, int rows, int cols) {
  CatchUp(s);
  if (s->Model == nullptr || rows <= 0 || cols <= 0 ||
      (rows == s->Model->Rows() && cols == s->Model->Cols())) {
    return;
  }
  s->Model->Resize(rows, cols);
  s->Overlay.Resize(rows, cols);
  s->Tracker.ResetScrollRegion();
  s->Wrap.Set = false;
  s->Wrap.Glyph = false;
  s->SkipRefresh = true;  // the child repaints first; the terminal may have reflowed
  if (!s->TitlePending) {
    s->Schedule.Done();
  }
}

}  // namespace tolvane::posix::passthrough
