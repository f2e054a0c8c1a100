// The fault-injection tests run in a program of their own: SQLite's
// allocator can only be replaced before SQLite initializes, and the failing
// VFS is made the default for every connection the tests open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/fault_injection/failing_malloc.h"
#include "tests/fault_injection/failing_vfs.h"

int main(int argc, char** argv) {
  fault::FailingMalloc::Install();
  if (sqlite3_initialize() != SQLITE_OK) return 2;
  fault::FailingVfs::Install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
