// A VFS over SQLite's default one whose files fail the n-th read on demand
// (SQLITE_IOERR_READ), once or from then on. Registered as the default, so
// every connection opened afterwards reads through it; disarmed, it only
// counts. Memory-mapped reads are not offered, so every read is counted.
#pragma once

#include <cstdint>

namespace fault {

class FailingVfs {
 public:
  static void Install();
  static void FailReadAt(std::int64_t n, bool persistent);
  static void Disarm() { FailReadAt(0, false); }
  static std::int64_t Reads();
  static bool Refused();
};

}  // namespace fault
