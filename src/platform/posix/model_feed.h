// The child's output on its way to the stream tracker and the screen model. The relay writes each
// chunk to the terminal, then hands it over here and goes on; a thread of its own feeds the
// tracker and the model through a bounded ring of bytes. Whatever reads the tracker, the model,
// the pending wrap or the title first calls CatchUp, which waits until every byte handed over is
// in: the relay never waits for the model but to draw, and when the ring is full (it then stops
// reading the child until there is room). Until Start, each chunk is fed at once, in the caller.
#pragma once

#include <cstddef>
#include <memory>

namespace tolvane::posix {

struct Passthrough;

class ModelFeed {
 public:
  ModelFeed();
  ~ModelFeed();
  ModelFeed(ModelFeed&&) noexcept;
  ModelFeed& operator=(ModelFeed&&) noexcept;

  // The thread starts, feeding the passthrough's tracker and model.
  void Start(Passthrough* passthrough);
  // The thread ends, after what it holds.
  void Stop();
  bool Threaded() const;

  // Room for a chunk of that size: false only while the ring is that full.
  bool HasRoom(size_t length) const;
  // Hands a chunk over (fed at once without the thread); waits for room only when there is none.
  void Push(Passthrough* passthrough, const char* data, size_t length);
  // Every byte handed over is in the model.
  void CatchUp();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The chunk into the tracker, the model and the title; the bytes that put the terminal back at a
// fatal signal follow the screen the chunk left (main or alternate).
void FeedPassthrough(Passthrough* passthrough, const char* data, size_t length);

}  // namespace tolvane::posix
