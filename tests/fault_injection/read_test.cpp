// The database file's reads failing at every read of a pick cycle.
#include "tests/fault_injection/failing_vfs.h"
#include "tests/fault_injection/sweep.h"

namespace fault {
namespace {

const Injector kReads{FailingVfs::FailReadAt, FailingVfs::Disarm, FailingVfs::Reads, FailingVfs::Refused};

// Enough rows for the table to span a few dozen pages, each read on its own.
constexpr int kRows = 3000;

TEST(DatabaseReadFails, AtEveryReadOfAPick) {
  TempDir dir;
  const std::string path = dir.File("items.db");
  WriteDatabase(path, kRows);
  for (bool persistent : {false, true}) {
    const std::string what = persistent ? "from the n-th read on" : "the n-th read";
    SCOPED_TRACE(what);
    Print(what, Sweep(kReads, path, kRows, persistent, false));
  }
}

}  // namespace
}  // namespace fault
