// Passthrough: the child's bytes go to the terminal untouched, and our cells are drawn on top of
// them at safe points. The record holds what that takes (the model of the child's screen, fed
// through the model feed, the stream tracker, the pending wrap, the overlay of our cells, the
// title and the refresh schedule); its steps are free functions over it, apart from the relay
// loop's I/O, so that the output fuzzer drives the very steps that the program runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/model_feed.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/overlay_layer.h"
#include "platform/posix/terminal/refresh_schedule.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "platform/posix/terminal/title.h"
#include "platform/posix/terminal_output.h"

namespace tolvane::posix {

struct Passthrough {
  // the real terminal, as far as the drawing needs it
  bool Drawing = false;              // standard output is a terminal: the model runs and we draw
  bool Utf8Terminal = true;          // the locale says the terminal takes UTF-8
  int CodePage = 437;                // the code page of our bytes
  TerminalOutput* Output = nullptr;  // where the child's bytes and ours go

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
  RefreshSchedule Schedule;

  // The child's output on its way to Tracker, Model, Wrap and Title (see model_feed.h): last, so
  // that its thread ends before they go.
  ModelFeed Feed;
};

// The one passthrough of a run.
Passthrough& ThePassthrough();

namespace passthrough {

// The passthrough of a run begins: its bytes go to output; when it draws (Drawing set), the
// model and the overlay take the window's size, and the model is fed on a thread of its own
// when threaded (else in the caller, chunk by chunk).
void Start(Passthrough* p, TerminalOutput* output, int rows, int cols, bool threaded);

// Waits until the model has taken every byte handed over; then a title of ours made before the
// child's last one is dropped (the next tick makes it again from the child's). Whatever reads the
// model, the tracker, the pending wrap or the title calls this first.
void CatchUp(Passthrough* p);

// The model's feed takes a chunk of that size now: false only while its ring is that full (the
// relay then reads no more of the child's output).
bool TakesChunk(const Passthrough& p, size_t length);

// A chunk of the child's output: to the terminal, and to the model (on its thread once the feed
// runs one).
void OnChildOutput(Passthrough* p, const char* data, size_t length);

// A timed wait of milliseconds begins now: what waits to be drawn falls due (a tick's cells are
// dropped once after a resize).
void BeginWait(Passthrough* p, int64_t now, uint32_t milliseconds);

// The wait that BeginWait began is over.
bool WaitOver(const Passthrough& p, int64_t now);

// A refresh is due and its next try has come.
bool RefreshDue(const Passthrough& p, int64_t now);

// Milliseconds until the wait is over or the next try of a refresh, whichever comes first.
int64_t Timeout(const Passthrough& p, int64_t now);

// The due refresh is tried now: drawn when the stream stands at a safe point (or a fragile one
// past its cap), else left for a later try.
void Refresh(Passthrough* p, int64_t now);

// Our title, when one waits and the stream stands after a whole sequence: it needs no safe
// point for cells, and goes at once, before the child can set another title and make it stale.
void SendTitle(Passthrough* p);

// The terminal's window has this size now; a size that does not change changes nothing.
void Resize(Passthrough* p, int rows, int cols);

// Back from a stop, the shell having written on the terminal meanwhile: the child's whole screen
// painted again from the model, its screen (main or alternate) and modes, our cells gone from
// it until the next tick; a title of ours waits to be sent again.
void Repaint(Passthrough* p);

// The bytes that turn off the modes that the child's stream left on, for the terminal as we
// found it; behind a CAN that closes a sequence left open (or opened by a cut of the output,
// when cut).
void AppendLeaveBytes(Passthrough* p, bool cut, std::string* bytes);

}  // namespace passthrough

}  // namespace tolvane::posix
