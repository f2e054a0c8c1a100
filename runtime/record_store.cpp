#include "runtime/record_store.h"

#include <algorithm>
#include <limits>

namespace rt {

std::shared_ptr<RecordStore> RecordStore::Make(std::int32_t cells) {
  if (cells < 0) Raise(err::kInternal);
  try {
    return std::shared_ptr<RecordStore>(new RecordStore(cells));
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
}

void RecordStore::PutLong(std::string_view bytes) {
  const std::size_t n = bytes.size();
  char* p = WriteTag(Room(TagBytes(n + 1) + n), n + 1);
  if (n) std::memcpy(p, bytes.data(), n);
  cur_ = p + n;
  ++openCells_;
}

char* RecordStore::PutRoom(std::size_t n) {
  char* p = WriteTag(Room(TagBytes(n + 1) + n), n + 1);
  cur_ = p + n;
  ++openCells_;
  return p;
}

void RecordStore::PutText(std::u16string_view text) {
  const std::size_t n = Wtf8Length(text);
  char* p = WriteTag(Room(TagBytes(n + 1) + n), n + 1);
  if (n) WriteWtf8(text, p);
  cur_ = p + n;
  ++openCells_;
}

void RecordStore::EndFailed() const {
  if (count_ == kMaxRecords) Raise(err::kOutOfMemory);
  Raise(err::kInternal);
}

void RecordStore::Grow(std::size_t n) {
  // The open record moves whole to a fresh block: blocks grow with what the
  // store holds, so that the room not yet used stays a small part of it; a
  // record wider than the largest block gets twice the room it needs.
  const std::size_t length = static_cast<std::size_t>(cur_ - open_);
  const std::size_t need = length + n;
  if (need < length || need > std::numeric_limits<std::uint32_t>::max() / 2) Raise(err::kOutOfMemory);
  std::size_t size = std::clamp(allocated_ / kGrowthDivisor, kFirstBlock, kLargestBlock);
  if (need > size) size = need > kLargestBlock ? 2 * need : kLargestBlock;
  if (blocks_.size() >= std::numeric_limits<std::uint32_t>::max()) Raise(err::kOutOfMemory);
  // Room in the table first, so that a failure below leaves it as it was.
  if (blocks_.size() == blocks_.capacity())
    blocks_.reserve(std::max<std::size_t>(kFirstTable, 2 * blocks_.size()));
  auto data = std::make_unique_for_overwrite<char[]>(size);
  if (length) std::memcpy(data.get(), open_, length);
  if (!blocks_.empty()) {
    Block& last = blocks_.back();
    last.used = static_cast<std::size_t>(open_ - last.data.get());
    if (last.used == 0) {  // it held nothing but the open record: of no more use
      allocated_ -= last.size;
      blocks_.pop_back();
    }
  }
  open_ = data.get();
  cur_ = open_ + length;
  end_ = open_ + size;
  blocks_.push_back({std::move(data), size, 0});
  allocated_ += size;
}

void RecordStore::Clear() {
  // The last block stays, for the next result's first records.
  if (!blocks_.empty()) {
    Block keep = std::move(blocks_.back());
    blocks_.clear();
    if (keep.data) {
      allocated_ = keep.size;
      open_ = cur_ = keep.data.get();
      end_ = open_ + keep.size;
      keep.used = 0;
      blocks_.push_back(std::move(keep));
    } else {
      allocated_ = 0;
      open_ = cur_ = end_ = nullptr;
    }
  }
  marks_.clear();
  freed_ = 0;
  count_ = released_ = openCells_ = 0;
  lastRecord_ = -1;
  lastAt_ = nullptr;
}

const char* RecordStore::BlockEnd(std::size_t block) const {
  if (block + 1 == blocks_.size()) return open_;
  return blocks_[block].data.get() + blocks_[block].used;
}

const char* RecordStore::Find(std::int32_t record, std::size_t& block) const {
  if (record < released_ || record >= count_) Raise(err::kSubscriptOutOfRange);
  if (cells_ == 0) return nullptr;  // nothing to read
  if (record == lastRecord_) {
    block = lastBlock_;
    return lastAt_;
  }
  // From the nearest place kept, or from the record read last when it lies
  // between that place and this record.
  std::int32_t at = record - record % kStride;
  const Mark& m = marks_[static_cast<std::size_t>(record / kStride)];
  block = m.block;
  const char* p = blocks_[block].data.get() + m.offset;
  if (lastRecord_ > at && lastRecord_ < record) {
    at = lastRecord_;
    block = lastBlock_;
    p = lastAt_;
  }
  for (; at < record; ++at) {
    for (std::int32_t c = 0; c < cells_; ++c) {
      const std::size_t tag = ReadTag(p);
      if (tag != kNullTag) p += tag - 1;
    }
    if (p == BlockEnd(block)) p = blocks_[++block].data.get();
  }
  lastRecord_ = record;
  lastBlock_ = block;
  lastAt_ = p;
  return p;
}

bool RecordStore::Cell(std::int32_t record, std::int32_t cell, std::string_view& out) const {
  std::size_t block;
  const char* p = Find(record, block);
  out = {};
  if (cell < 0 || cell >= cells_) return false;
  for (std::int32_t c = 0;; ++c) {
    const std::size_t tag = ReadTag(p);
    if (c == cell) {
      if (tag == kNullTag) return false;
      out = std::string_view(p, tag - 1);
      return true;
    }
    if (tag != kNullTag) p += tag - 1;
  }
}

void RecordStore::ReadRecord(std::int32_t record, std::vector<std::optional<std::string_view>>& cells) const {
  std::size_t block;
  const char* p = Find(record, block);
  cells.resize(static_cast<std::size_t>(cells_));
  for (auto& cell : cells) {
    const std::size_t tag = ReadTag(p);
    if (tag == kNullTag) {
      cell.reset();
      continue;
    }
    cell.emplace(p, tag - 1);
    p += tag - 1;
  }
}

void RecordStore::ReleaseBefore(std::int32_t record) {
  record = std::min(record, count_);
  if (record <= released_) return;
  if (cells_ == 0 || record == count_) {
    // Every record goes; the block being written stays.
    for (; freed_ + 1 < blocks_.size(); ++freed_) {
      allocated_ -= blocks_[freed_].size;
      blocks_[freed_].data.reset();
    }
    released_ = record;
    lastRecord_ = -1;
    return;
  }
  // Every block before the one that holds `record` goes; the block being
  // written stays.
  const std::size_t keep = marks_[static_cast<std::size_t>(record / kStride)].block;
  for (; freed_ < keep && freed_ + 1 < blocks_.size(); ++freed_) {
    allocated_ -= blocks_[freed_].size;
    blocks_[freed_].data.reset();
  }
  released_ = record - record % kStride;  // reachable from its place only
  if (lastRecord_ < released_) lastRecord_ = -1;
}

std::size_t RecordStore::Bytes() const { return allocated_ + marks_.capacity() * sizeof(Mark); }

}  // namespace rt
