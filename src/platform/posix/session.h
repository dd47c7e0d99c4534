// The one record of a run: the child and its pty, the state of the real terminal, the model of
// the child's screen and our cells waiting to be drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/model_feed.h"
#include "platform/posix/pty_child.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/overlay_layer.h"
#include "platform/posix/terminal/refresh_schedule.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "platform/posix/terminal/title.h"

namespace tolvane::posix {

struct Session {
  // the child
  PtyChild Child;           // pid, master and slave of its pty
  bool Started = false;     // the child was started
  bool Reaped = false;      // waitpid has reported its end
  bool Ended = false;       // reaped, its output relayed and the terminal restored
  int WaitStatus = 0;       // waitpid's status once reaped
  bool MasterOpen = false;  // the master still gives output

  // the real terminal
  bool Drawing = false;       // standard output is a terminal: the model runs and we draw
  bool StdinOpen = false;     // standard input is read for keys
  bool StdoutBroken = false;  // writes to standard output fail: output is dropped
  int SizeFd = -1;            // the terminal the window size is read from, -1 for none
  bool Utf8Terminal = true;   // the locale says the terminal takes UTF-8
  int CodePage = 437;         // the code page of our bytes
  std::string KeyQueue;       // keys read, not yet taken by the master

  // the child's screen and our cells
  std::unique_ptr<ScreenModel> Model;
  StreamTracker Tracker;
  PendingWrap Wrap{};
  OverlayLayer Overlay;
  TitleKeeper Title;
  bool TitlePending = false;  // our title waits to be sent
  bool SkipRefresh = false;   // a resize came: the next tick's cells are dropped
  RefreshSchedule Schedule;

  // The child's output on its way to Tracker, Model, Wrap and Title (see model_feed.h): last, so
  // that its thread ends before they go.
  ModelFeed Feed;
};

Session& TheSession();

// Bytes to standard output, written whole (a failing output is given up, not retried).
void WriteOutput(Session* session, const char* bytes, size_t length);

}  // namespace tolvane::posix
