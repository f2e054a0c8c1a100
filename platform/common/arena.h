// Byte storage in chunks for many small runs of bytes (a row's cells).
// Chunks never move, so growing the store never copies what it holds. They
// start small and double up to a ceiling, so a small result costs little.
// One run at a time is open and can still grow; a run that outgrows its
// chunk moves whole to a fresh one at least twice its size, so a run wider
// than any chunk costs time and memory in proportion to its length.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

class Arena {
 public:
  // A run's place: its first byte's offset in the store's address space,
  // where chunk after chunk takes the next range.
  using Pos = std::uint32_t;
  static constexpr std::size_t kFirstChunk = 1024;
  static constexpr std::size_t kLargestChunk = std::size_t{64} * 1024;

  // Starts a new open run of length 0.
  void Start();
  // Room for n more bytes at the end of the open run.
  char* Extend(std::size_t n) {
    if (n > Capacity() - used_) Move(n);
    char* p = chunks_.back().data.get() + used_;
    used_ += n;
    return p;
  }
  void Append(const char* data, std::size_t n) {
    if (n) std::memcpy(Extend(n), data, n);
  }
  // Where the open run starts now (it may move while it grows).
  Pos Open() const { return static_cast<Pos>(chunks_.back().start + openOffset_); }
  std::size_t OpenLength() const { return used_ - openOffset_; }
  bool IsOpen(Pos p) const { return !chunks_.empty() && p == Open(); }

  const char* Data(Pos p) const;

  // Gives back every chunk that ends at or before `p`, except the one that
  // takes new runs: for a reader that never goes back.
  void ReleaseBefore(Pos p);
  void Clear();
  // Bytes held, for measurements.
  std::size_t Bytes() const { return live_; }

 private:
  struct Chunk {
    std::uint64_t start;
    std::size_t size;
    std::unique_ptr<char[]> data;  // null once given back
  };
  std::size_t Capacity() const { return chunks_.empty() ? 0 : chunks_.back().size; }
  void Move(std::size_t n);
  void NewChunk(std::size_t size);

  std::vector<Chunk> chunks_;
  std::size_t used_ = 0;        // bytes used in the last chunk
  std::size_t openOffset_ = 0;  // where the open run starts in the last chunk
  std::size_t nextSize_ = kFirstChunk;
  std::size_t live_ = 0;
  std::size_t released_ = 0;      // chunks before this one are given back
  mutable std::size_t hint_ = 0;  // the chunk the last Data() found
};

// Lengths as 7-bit groups, low group first: one byte for a short cell.
inline std::size_t LengthBytes(std::size_t n) {
  std::size_t b = 1;
  while (n >= 0x80) n >>= 7, ++b;
  return b;
}
// Writes the length at p; returns the byte after it.
inline char* WriteLength(char* p, std::size_t n) {
  while (n >= 0x80) *p++ = static_cast<char>((n & 0x7F) | 0x80), n >>= 7;
  *p++ = static_cast<char>(n);
  return p;
}
inline void PutLength(Arena& a, std::size_t n) { WriteLength(a.Extend(LengthBytes(n)), n); }
// A length and its bytes in one step: if room cannot be had, nothing of the
// cell is written.
inline void PutCell(Arena& a, std::string_view bytes) {
  char* p = WriteLength(a.Extend(LengthBytes(bytes.size()) + bytes.size()), bytes.size());
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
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
