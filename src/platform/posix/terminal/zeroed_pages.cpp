/*
 * Owns at most one private anonymous mapping per object. A null pointer with size zero means no
 * pages, and a move leaves its source in that state, so a mapping is unmapped once.
 */
#include "platform/posix/terminal/zeroed_pages.h"

#include <sys/mman.h>

#include <utility>

namespace tolvane::posix {

ZeroedPages::~ZeroedPages() { Release(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ZeroedPages::Release() {
  if (data_ != nullptr) {
    munmap(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
}

bool ZeroedPages::Reset(size_t bytes) {
  Release();
  if (bytes == 0) {
    return true;
  }
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null; the object then stays empty, as Release left it.
  if (pages == MAP_FAILED) {
    return false;
  }
  data_ = pages;
  size_ = bytes;
  return true;
}

}  // namespace tolvane::posix
