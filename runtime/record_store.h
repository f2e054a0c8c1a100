// The records of a query's result in the one form every data access yields
// and every list takes: records of a fixed number of cells, each cell a text
// in the generalized UTF-8 form (rt::ToWtf8) or null, appended in order and
// never changed. A list shows them by sharing the store, so a result is held
// once.
//
// A cell costs its bytes and a length prefix (one byte for a short cell);
// a record costs nothing beside its cells: records are found from a place
// kept every kStride records, and a reader that goes on from the record it
// read last finds the next one at once. Storage comes in blocks that never
// move; a record never spans two blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/rt.h"

namespace rt {

class PIK_API RecordStore : public std::enable_shared_from_this<RecordStore> {
 public:
  // A store of records of `cells` cells each; always shared, so that a list
  // can keep what it shows. A negative count is error 51.
  static std::shared_ptr<RecordStore> Make(std::int32_t cells);

  std::int32_t Cells() const { return cells_; }
  std::int32_t Count() const { return count_; }

  // Writing a record: BeginRecord, its Cells() cells in order, EndRecord.
  // BeginRecord drops what a failure left of a record half written.
  void BeginRecord() {
    cur_ = open_;
    openCells_ = 0;
  }
  // Bytes already in the stored form; inline, a reader calls it for every
  // value it reads. If room cannot be had, nothing of the cell is written.
  void PutBytes(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n < kShortCell && n < static_cast<std::size_t>(end_ - cur_)) {  // a one-byte prefix, and room
      *cur_ = static_cast<char>(n + 1);
      std::memcpy(cur_ + 1, bytes.data(), n);
      cur_ += n + 1;
      ++openCells_;
      return;
    }
    PutLong(bytes);
  }
  void PutText(std::u16string_view text);
  // Room for a cell of `n` bytes, to be written in the stored form before
  // the next call on the store: a long value's form (a blob's hex, say) is
  // made in place, not in a copy.
  char* PutRoom(std::size_t n);
  void PutNull() {
    *Room(1) = static_cast<char>(kNullTag);
    ++cur_;
    ++openCells_;
  }
  // A record of another number of cells than Cells() is error 51.
  void EndRecord() {
    if (openCells_ != cells_ || count_ == kMaxRecords) EndFailed();
    // Records without cells take no room and need no place kept.
    if ((count_ & (kStride - 1)) == 0 && cells_ > 0)
      marks_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), Offset(open_)});
    ++count_;
    open_ = cur_;
    openCells_ = 0;
  }
  // Empties the store for a new result, keeping one block's room.
  void Clear();

  // Cell `cell` of `record`: false for a null, and for a cell past Cells()
  // (a list column that no field fills). A record outside the store, or one
  // given back, is error 9.
  bool Cell(std::int32_t record, std::int32_t cell, std::string_view& out) const;
  // Every cell of `record`, nullopt for a null one.
  void ReadRecord(std::int32_t record, std::vector<std::optional<std::string_view>>& cells) const;
  // Gives back the storage of the records before `record`, for a reader
  // that never goes back and shares the store with no one.
  void ReleaseBefore(std::int32_t record);

  // Bytes held, for measurements.
  std::size_t Bytes() const;

  static constexpr std::int32_t kStride = 32;
  static constexpr std::size_t kFirstBlock = 1024;
  static constexpr std::size_t kLargestBlock = std::size_t{64} * 1024;
  // Each new block adds an eighth of what the store holds: the room not yet
  // used stays within that part.
  static constexpr std::size_t kGrowthDivisor = 8;
  static constexpr std::size_t kFirstTable = 8;

 private:
  explicit RecordStore(std::int32_t cells) : cells_(cells) {}
  struct Block {
    std::unique_ptr<char[]> data;  // null once given back
    std::size_t size = 0;
    std::size_t used = 0;  // bytes of whole records; the open block's is open_
  };
  struct Mark {
    std::uint32_t block;
    std::uint32_t offset;
  };
  // A cell's length prefix: its byte count + 1 in 7-bit groups, low first;
  // 0 for a null cell.
  static constexpr std::size_t kNullTag = 0;
  static constexpr std::int32_t kMaxRecords = 0x7FFFFFFF;
  static std::size_t TagBytes(std::size_t n) {
    std::size_t b = 1;
    while (n >= 0x80) n >>= 7, ++b;
    return b;
  }
  static char* WriteTag(char* p, std::size_t n) {
    while (n >= 0x80) *p++ = static_cast<char>((n & 0x7F) | 0x80), n >>= 7;
    *p++ = static_cast<char>(n);
    return p;
  }
  static std::size_t ReadTag(const char*& p) {
    std::size_t v = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(*p++);
      v |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
  }
  char* Room(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - cur_)) Grow(n);
    return cur_;
  }
  std::uint32_t Offset(const char* p) const { return static_cast<std::uint32_t>(p - blocks_.back().data.get()); }
  void Grow(std::size_t n);
  void PutLong(std::string_view bytes);
  static constexpr std::size_t kShortCell = 0x7F;  // shorter cells have a one-byte prefix
  [[noreturn]] void EndFailed() const;
  // Where `record` starts, and its block.
  const char* Find(std::int32_t record, std::size_t& block) const;
  const char* BlockEnd(std::size_t block) const;

  std::int32_t cells_;
  std::int32_t count_ = 0;
  std::int32_t released_ = 0;  // records before this one are given back
  std::size_t freed_ = 0;      // and the blocks before this one
  std::vector<Block> blocks_;
  std::vector<Mark> marks_;  // where records 0, kStride, 2 kStride, ... start
  std::size_t allocated_ = 0;
  // The block being written: the open record from open_, written up to cur_.
  char* open_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::int32_t openCells_ = 0;
  // The record read last, for a reader going on in order. The store and
  // its readers live on one thread.
  mutable std::int32_t lastRecord_ = -1;
  mutable std::size_t lastBlock_ = 0;
  mutable const char* lastAt_ = nullptr;
};

}  // namespace rt
