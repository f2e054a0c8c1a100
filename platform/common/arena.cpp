#include "platform/common/arena.h"

#include <algorithm>
#include <limits>

#include "runtime/rt.h"

namespace platform {

namespace {
// A run's place has 32 bits: a store whose address space would pass that is
// out of memory.
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
}  // namespace

void Arena::NewChunk(std::size_t size) {
  const std::uint64_t start = chunks_.empty() ? 0 : chunks_.back().start + chunks_.back().size;
  if (start + size > kAddressSpace) rt::Raise(rt::err::kOutOfMemory);
  chunks_.reserve(chunks_.size() + 1);  // so that a failure below leaves the table as it was
  chunks_.push_back({start, size, std::make_unique_for_overwrite<char[]>(size)});
  live_ += size;
  used_ = openOffset_ = 0;
}

void Arena::Start() {
  if (chunks_.empty() || used_ == Capacity()) {
    NewChunk(nextSize_);
    nextSize_ = std::min(nextSize_ * 2, kLargestChunk);
  }
  openOffset_ = used_;
}

void Arena::Move(std::size_t n) {
  // The open run moves to a fresh chunk; a run wider than the largest chunk
  // gets twice the room it needs, so that it moves only a few times.
  if (chunks_.empty()) {  // no run was started: room of its own
    NewChunk(std::max(nextSize_, n));
    return;
  }
  const std::size_t length = OpenLength();
  const std::size_t need = length + n;
  if (need < length) rt::Raise(rt::err::kOutOfMemory);
  std::size_t size = std::max(nextSize_, need);
  if (need > kLargestChunk) size = need > std::numeric_limits<std::size_t>::max() / 2 ? need : 2 * need;
  const std::size_t from = chunks_.size() - 1;
  const std::size_t offset = openOffset_;
  NewChunk(size);
  if (size <= kLargestChunk) nextSize_ = std::min(nextSize_ * 2, kLargestChunk);
  Chunk& old = chunks_[from];
  std::memcpy(chunks_.back().data.get(), old.data.get() + offset, length);
  used_ = length;
  // A chunk that held nothing but this run is of no more use.
  if (offset == 0 && from >= released_) {
    old.data.reset();
    live_ -= old.size;
  }
}

const char* Arena::Data(Pos p) const {
  const Chunk* c = &chunks_[hint_ < chunks_.size() ? hint_ : 0];
  if (p < c->start || p >= c->start + c->size) {
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), std::uint64_t{p},
                               [](std::uint64_t v, const Chunk& k) { return v < k.start; });
    hint_ = static_cast<std::size_t>(it - chunks_.begin()) - 1;
    c = &chunks_[hint_];
  }
  return c->data.get() + (p - c->start);
}

void Arena::ReleaseBefore(Pos p) {
  while (released_ + 1 < chunks_.size() && chunks_[released_].start + chunks_[released_].size <= p) {
    Chunk& c = chunks_[released_++];
    if (c.data) {
      c.data.reset();
      live_ -= c.size;
    }
  }
}

void Arena::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  used_ = openOffset_ = live_ = released_ = hint_ = 0;
  nextSize_ = kFirstChunk;
}

}  // namespace platform
