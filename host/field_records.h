// The records of a binding that reads its values one field at a time (a
// dispatch interface, a cursor of its own): each record asked for is read
// whole and kept once in a store of records, which a list shares.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/data_access.h"
#include "runtime/export.h"

namespace host {

class PIK_API FieldRecords {
 public:
  // Reads every field of the current record of `fields`: fields 1 to the
  // last, then field 0, as the list filling always read them. Raises what a
  // read raises, and then no part of the record is kept.
  Record Read(Fields& fields) {
    // The fields are counted once a result; a store no list shares any more
    // is emptied, not kept growing.
    if (store_ == nullptr) store_ = rt::RecordStore::Make(fields.Count());
    else if (store_.use_count() == 1 && store_->Count() > 0) store_->Clear();
    const std::int32_t count = store_->Cells();
    texts_.resize(static_cast<std::size_t>(count));
    nulls_.resize(static_cast<std::size_t>(count));
    auto read = [&](std::int32_t k) {
      nulls_[static_cast<std::size_t>(k)] =
          !fields.Item(rt::CInt16(k)).ReadValue(texts_[static_cast<std::size_t>(k)]);
    };
    for (std::int32_t k = 1; k < count; ++k) read(k);
    if (count > 0) read(0);
    store_->BeginRecord();
    for (std::size_t k = 0; k < texts_.size(); ++k) {
      if (nulls_[k]) store_->PutNull();
      else store_->PutText(texts_[k]);
    }
    store_->EndRecord();
    return {store_.get(), store_->Count() - 1};
  }
  // For a new result: a list may still show the records of the last one.
  void Reset() { store_.reset(); }

 private:
  std::shared_ptr<rt::RecordStore> store_;
  std::vector<rt::Text> texts_;  // keep their room from record to record
  std::vector<bool> nulls_;
};

}  // namespace host
