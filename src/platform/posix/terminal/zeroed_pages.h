// Memory that reads as zeros and takes no room until it is written: anonymous pages mapped for the
// whole size at once, which the system provides one by one as they are first written. For tables
// as large as the window of which a few rows are ever used.
#pragma once

#include <cstddef>

namespace tolvane::posix {

class ZeroedPages {
 public:
  ZeroedPages() = default;
  ~ZeroedPages();
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;
  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;

  // New pages of that many bytes, all zero, in place of the old ones; false (and no pages) when
  // the system has none to give.
  bool Reset(size_t bytes);
  void* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  void Release();
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace tolvane::posix
