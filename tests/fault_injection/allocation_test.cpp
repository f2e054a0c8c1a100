// SQLite's allocation failing at every allocation of a pick cycle.
#include "tests/fault_injection/failing_malloc.h"
#include "tests/fault_injection/sweep.h"

namespace fault {
namespace {

// The four functions stand in the order of Injector's members; Sweep reaches the allocator only
// through them.
const Injector kMalloc{FailingMalloc::FailAt, FailingMalloc::Disarm, FailingMalloc::Count, FailingMalloc::Refused};

constexpr int kRows = 200;

TEST(SqliteAllocationFails, AtEveryAllocationOfAPick) {
  TempDir dir;
  const std::string path = dir.File("items.db");
  WriteDatabase(path, kRows);
  for (bool persistent : {false, true}) {
    // Without the opening, the connection exists before counting starts, so n = 1 is an allocation
    // of the pick; with it, n = 1 already falls inside OpenFile.
    for (bool withOpen : {false, true}) {
      const std::string what = std::string(persistent ? "from the n-th allocation on" : "the n-th allocation") +
                               (withOpen ? ", opening the connection included" : "");
      SCOPED_TRACE(what);
      Print(what, Sweep(kMalloc, path, kRows, persistent, withOpen));
    }
  }
}

}  // namespace
}  // namespace fault
