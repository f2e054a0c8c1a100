// The rows of a list: records shown as the data access holds them, by
// sharing their stores, and rows of the list's own (added as texts, or
// records changed after they were shown), in the order they were added.
// The bindings' lists (stored, Windows) keep their rows in one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/data_access.h"
#include "platform/common/list_store.h"
#include "runtime/rt.h"
#include "runtime/export.h"

namespace platform {

class PIK_API ListRows {
 public:
  std::int32_t Count() const { return count_; }
  void Clear();
  // Appends `record`, kept by reference; returns its row. Records that
  // follow each other in one store cost nothing each. A record outside its
  // store is error 9.
  std::int32_t AddRecord(const host::Record& record) {
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (last.store.get() == record.store && record.index == last.first + last.count &&
          record.index < record.store->Count() && count_ < kMaxRows) {
        ++last.count;
        return count_++;
      }
    }
    return StartRun(record);
  }
  // Appends a row of its own whose cell 0 is `text`; returns its row.
  std::int32_t AddText(const rt::Text& text);
  // Cell `cell` of `row` in the generalized UTF-8 form; a null cell, a cell
  // never set and one past the record's cells read as empty.
  std::string_view Cell(std::int32_t row, std::int32_t cell) const;
  rt::Text CellText(std::int32_t row, std::int32_t cell) const { return rt::FromWtf8(Cell(row, cell)); }
  // A shown record becomes a row of the list's own before it changes.
  void SetCell(std::int32_t row, std::int32_t cell, const rt::Text& text);

  // Rows shown by reference to a store of records, for measurements.
  std::int32_t SharedRows() const;

 private:
  static constexpr std::int32_t kMaxRows = 0x7FFFFFFF;
  // Rows firstRow .. firstRow + count - 1 are records first .. of `store`,
  // or, with no store, rows first .. of own_.
  struct Run {
    std::shared_ptr<const rt::RecordStore> store;
    std::int32_t first;
    std::int32_t count;
    std::int32_t firstRow;
  };
  std::int32_t StartRun(const host::Record& record);
  std::size_t RunOf(std::int32_t row) const;

  std::vector<Run> runs_;
  ListStore own_;
  std::int32_t count_ = 0;
  mutable std::size_t hint_ = 0;  // the run found last
};

}  // namespace platform
