// SQLite's own allocator, counted, failing on demand: the n-th allocation
// from the moment it is armed fails, once or from then on. Installed before
// SQLite initializes, so every allocation SQLite makes goes through it.
#pragma once

#include <cstdint>

namespace fault {

class FailingMalloc {
 public:
  // Must run before sqlite3_initialize (and so before any other SQLite call).
  static void Install();
  // Allocation `n` (1-based, counted from this call) fails; with `persistent`
  // every later one fails too. 0 disarms and only counts.
  static void FailAt(std::int64_t n, bool persistent);
  static void Disarm() { FailAt(0, false); }
  // Allocations (and reallocations) asked for since the last FailAt.
  static std::int64_t Count();
  // Whether an allocation was refused since the last FailAt.
  static bool Refused();
};

}  // namespace fault
