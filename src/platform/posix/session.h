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
  int OutputError = 0;        // the errno that broke standard output (EIO, EPIPE, ...)
  std::string OutQueue;       // bytes the terminal could not take yet, written before any other
  int SizeFd = -1;            // the terminal the window size is read from, -1 for none
  bool Utf8Terminal = true;   // the locale says the terminal takes UTF-8
  int CodePage = 437;         // the code page of our bytes
  std::string KeyQueue;       // keys read, not yet taken by the master
  bool InputEnded = false;    // standard input has ended: the child gets its end of input
  char LastKey = '\n';        // the last key the master took

  // the child's screen and our cells
  std::unique_ptr<ScreenModel> Model;
  StreamTracker Tracker;
  PendingWrap Wrap{};
  OverlayLayer Overlay;
  TitleKeeper Title;
  bool TitlePending = false;
  // The child set a title since ours was made (set where the model is fed, taken at a catch-up).
  bool TitleSuperseded = false;  // our title waits to be sent
  bool SkipRefresh = false;      // a resize came: the next tick's cells are dropped
  int EndSignal = 0;             // a signal forwarded to the child that ends us with it
  bool TitlePushed = false;      // the terminal's title is saved and its restore not yet written
  bool Resumed = false;          // we stopped and took the terminal back: the next SIGCONT is ours
  RefreshSchedule Schedule;

  // The child's output on its way to Tracker, Model, Wrap and Title (see model_feed.h): last, so
  // that its thread ends before they go.
  ModelFeed Feed;
};

Session& TheSession();

// Bytes to standard output in order. What a non-blocking terminal cannot take at once waits in
// OutQueue for the relay loop; a real error (EIO, EPIPE) breaks the output for good.
void WriteOutput(Session* session, const char* bytes, size_t length);

// Writes OutQueue as far as the terminal takes it now; true when it is empty.
bool SendQueuedOutput(Session* session);

// Waits for the terminal until OutQueue is written or the output is broken.
void FlushOutput(Session* session);

// The same for at most milliseconds; true when OutQueue is empty.
bool FlushOutputFor(Session* session, int64_t milliseconds);

}  // namespace tolvane::posix
