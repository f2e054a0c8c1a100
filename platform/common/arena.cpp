#include "platform/common/arena.h"

#include <limits>

#include "runtime/rt.h"

namespace platform {

void Arena::NewChunk(std::size_t size) {
  // The place of a run has 16 bits for the chunk: past that, out of memory.
  if (chunks_.size() >= 0x10000) rt::Raise(rt::err::kOutOfMemory);
  chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  capacities_.push_back(size);
  used_ = 0;
}

}  // namespace platform
