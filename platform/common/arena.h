// Byte storage in fixed chunks for many small runs of bytes (a row's cells).
// Chunks never move, so growing the store never copies what it holds and
// never holds twice its size, as a doubling buffer does while it grows.
// One run at a time is open and can still grow; a run that outgrows its
// chunk moves whole to a fresh one.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

class Arena {
 public:
  // A run's place: chunk index in the high 16 bits, offset in the low 16.
  using Pos = std::uint32_t;
  static constexpr std::size_t kChunk = 64 * 1024;

  // Starts a new open run of length 0.
  void Start() {
    // A run starts within the first 64 KiB of a chunk, so that its offset
    // fits in 16 bits; an oversized chunk holds its one run only.
    if (chunks_.empty() || used_ >= kChunk) NewChunk(kChunk);
    openOffset_ = used_;
    openLength_ = 0;
  }
  // Room for n more bytes at the end of the open run.
  char* Extend(std::size_t n) {
    if (used_ + n > Capacity()) {
      // Move the open run to a fresh chunk big enough for it.
      const char* old = chunks_.back().get() + openOffset_;
      std::size_t len = openLength_;
      NewChunk(std::max(kChunk, len + n));
      std::memcpy(chunks_.back().get(), old, len);
      openOffset_ = 0;
      used_ = len;
    }
    char* p = chunks_.back().get() + used_;
    used_ += n;
    openLength_ += n;
    return p;
  }
  void Append(const char* data, std::size_t n) {
    if (n) std::memcpy(Extend(n), data, n);
  }
  // Where the open run starts now (it may move while it grows).
  Pos Open() const {
    return static_cast<Pos>(((chunks_.size() - 1) << 16) | openOffset_);
  }
  std::size_t OpenLength() const { return openLength_; }
  bool IsOpen(Pos p) const { return !chunks_.empty() && p == Open(); }

  const char* Data(Pos p) const { return chunks_[p >> 16].get() + (p & 0xFFFF); }

  void Clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    capacities_.clear();
    capacities_.shrink_to_fit();
    used_ = openOffset_ = openLength_ = 0;
  }
  std::size_t Bytes() const {
    std::size_t n = 0;
    for (std::size_t c : capacities_) n += c;
    return n;
  }

 private:
  std::size_t Capacity() const { return capacities_.empty() ? 0 : capacities_.back(); }
  void NewChunk(std::size_t size);

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> capacities_;
  std::size_t used_ = 0;  // bytes used in the last chunk
  std::size_t openOffset_ = 0, openLength_ = 0;
};

// Lengths as 7-bit groups, low group first: one byte for a short cell.
inline std::size_t LengthBytes(std::size_t n) {
  std::size_t b = 1;
  while (n >= 0x80) n >>= 7, ++b;
  return b;
}
inline void PutLength(Arena& a, std::size_t n) {
  char* p = a.Extend(LengthBytes(n));
  while (n >= 0x80) *p++ = static_cast<char>((n & 0x7F) | 0x80), n >>= 7;
  *p = static_cast<char>(n);
}
inline std::size_t GetLength(const char*& p) {
  std::size_t v = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char b = static_cast<unsigned char>(*p++);
    v |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return v;
  }
}

}  // namespace platform
