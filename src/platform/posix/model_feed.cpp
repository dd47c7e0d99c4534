#include "platform/posix/model_feed.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/passthrough.h"
#include "platform/posix/terminal/screen_repaint.h"
#include "platform/posix/terminal_mode.h"

namespace tolvane::posix {

namespace {

// Four reads of the relay: enough to keep the model busy while the relay reads and writes, small
// enough that a refresh waits at most a few milliseconds for the model to catch up.
constexpr size_t kRingCapacity = size_t{4} * 65536;
// Once the ring is empty the thread naps this long, or until a read's worth came or a reader
// waits, then feeds what came or, when none came, sleeps until woken: during a flood of output the
// relay then wakes it not for every chunk but about once a millisecond (a wake-up each way costs
// both threads system time).
constexpr auto kNap = std::chrono::milliseconds(1);
constexpr size_t kBatch = 65536;

}  // namespace

void FeedPassthrough(Passthrough* s, const char* data, size_t length) {
  FeedChildOutput(data, length, &s->Tracker, s->Model.get(), &s->Wrap);
  if (s->Title.Track(s->Tracker)) {
    s->TitleSuperseded = true;  // (see passthrough::CatchUp)
  }
  SetLeaveBytes(s->Tracker.Modes().AltScreen ? kLeaveAlt : kLeaveMain);
}

struct ModelFeed::Impl {
  std::mutex Lock;
  std::condition_variable Filled;   // bytes came, or the thread is to stop
  std::condition_variable Drained;  // bytes went in, or room came
  std::vector<char> Ring;
  size_t Head = 0;        // the next byte to feed
  size_t Count = 0;       // bytes waiting
  bool Busy = false;      // the thread is feeding bytes it took out
  bool Napping = false;   // it waits for a batch or the nap's end (kNap)
  bool Sleeping = false;  // it waits for any byte
  bool Urgent = false;    // a reader waits for the model (CatchUp)
  bool Stopping = false;
  Passthrough* Target = nullptr;
  std::thread Worker;

  void Run() {
    // Signals go to the relay's thread, whose handlers wake its select.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
      if (Count == 0 && !Urgent && !Stopping) {
        Napping = true;
        Filled.wait_for(lock, kNap, [this] { return Count >= kBatch || Urgent || Stopping; });
        Napping = false;
      }
      if (Count == 0 && !Stopping) {
        Sleeping = true;
        Filled.wait(lock, [this] { return Count > 0 || Stopping; });
        Sleeping = false;
      }
      if (Count == 0) {
        return;
      }
      // The bytes up to the ring's end at most: the tracker and the model read a stream the
      // same however it is cut.
      size_t length = Count < Ring.size() - Head ? Count : Ring.size() - Head;
      const char* data = Ring.data() + Head;
      Busy = true;
      lock.unlock();
      FeedPassthrough(Target, data, length);
      lock.lock();
      Busy = false;
      Head = (Head + length) % Ring.size();
      Count -= length;
      Drained.notify_all();
    }
  }
};

ModelFeed::ModelFeed() : impl_(std::make_unique<Impl>()) {}

ModelFeed::~ModelFeed() { Stop(); }

ModelFeed::ModelFeed(ModelFeed&& other) noexcept : impl_(std::move(other.impl_)) {}

ModelFeed& ModelFeed::operator=(ModelFeed&& other) noexcept {
  if (this != &other) {
    Stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

void ModelFeed::Start(Passthrough* passthrough) {
  if (impl_ == nullptr) {
    impl_ = std::make_unique<Impl>();
  }
  if (impl_->Worker.joinable()) {
    return;
  }
  impl_->Ring.assign(kRingCapacity, '\0');
  impl_->Target = passthrough;
  impl_->Stopping = false;
  impl_->Worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

void ModelFeed::Stop() {
  if (impl_ == nullptr || !impl_->Worker.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->Lock);
    impl_->Stopping = true;
  }
  impl_->Filled.notify_all();
  impl_->Worker.join();
}

bool ModelFeed::Threaded() const { return impl_ != nullptr && impl_->Worker.joinable(); }

bool ModelFeed::HasRoom(size_t length) const {
  if (!Threaded()) {
    return true;
  }
  std::lock_guard<std::mutex> lock(impl_->Lock);
  return impl_->Ring.size() - impl_->Count >= length;
}

void ModelFeed::Push(Passthrough* passthrough, const char* data, size_t length) {
  if (!Threaded()) {
    FeedPassthrough(passthrough, data, length);
    return;
  }
  Impl& m = *impl_;
  while (length > 0) {
    std::unique_lock<std::mutex> lock(m.Lock);
    m.Drained.wait(lock, [&m] { return m.Count < m.Ring.size(); });
    size_t tail = (m.Head + m.Count) % m.Ring.size();
    size_t room = m.Ring.size() - m.Count;
    size_t contiguous = m.Ring.size() - tail;
    size_t n = length < room ? length : room;
    n = n < contiguous ? n : contiguous;
    std::memcpy(m.Ring.data() + tail, data, n);
    m.Count += n;
    data += n;
    length -= n;
    // (A napping thread wakes by itself; a full ring wakes it, as it leaves the relay waiting.)
    if (m.Sleeping || (m.Napping && (m.Count >= kBatch || length > 0))) {
      m.Filled.notify_one();
    }
  }
}

void ModelFeed::CatchUp() {
  if (!Threaded()) {
    return;
  }
  std::unique_lock<std::mutex> lock(impl_->Lock);
  if (impl_->Count == 0 && !impl_->Busy) {
    return;
  }
  impl_->Urgent = true;
  impl_->Filled.notify_one();
  impl_->Drained.wait(lock, [this] { return impl_->Count == 0 && !impl_->Busy; });
  impl_->Urgent = false;
}

}  // namespace tolvane::posix
