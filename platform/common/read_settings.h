// How the recordsets opened on a connection read their query, from their
// next Open on, and whether the last result read stopped at the cut: what
// a program sets on the connection of every binding that reads a result
// whole (the control never sees it).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "runtime/export.h"

namespace platform {

class PIK_API ReadSettings {
 public:
  struct ReadOptions {
    // At most this many records are kept (0: all); one more is read to
    // tell whether any were left, and no more.
    std::int32_t rowLimit = 0;
    // Values of the query's named parameters (:NAME), as texts, bound as
    // real parameters, never pasted into the query. A name of the query
    // without a value, or a value the query does not use, fails the open.
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  void SetReadOptions(ReadOptions options) { read_ = std::move(options); }
  const ReadOptions& GetReadOptions() const { return read_; }
  // Whether the last result read stopped at the row limit with records
  // left; set by every recordset's Open.
  bool LastResultCut() const { return lastResultCut_; }
  void NoteResultCut(bool cut) { lastResultCut_ = cut; }

 private:
  ReadOptions read_;
  bool lastResultCut_ = false;
};

}  // namespace platform
