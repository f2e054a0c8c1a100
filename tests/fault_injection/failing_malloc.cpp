/*
 * Puts a counting layer over the allocator SQLite is configured with. Install saves the current
 * method table in base and registers one whose Malloc and Realloc ask Refuse first, while the rest
 * forwards unchanged. FailAt resets the shared state that Refuse then advances.
 */
#include "tests/fault_injection/failing_malloc.h"

#include <sqlite3.h>

#include <cstdlib>

namespace fault {

namespace {

sqlite3_mem_methods base;
std::int64_t count = 0;
std::int64_t failAt = 0;
bool persistent = false;
bool refused = false;

bool Refuse() {
  ++count;
  // With failAt 3, requests 1 and 2 pass, 3 is refused, and 4 passes unless persistent is set.
  if (failAt == 0 || count < failAt || (count > failAt && !persistent)) return false;
  refused = true;
  return true;
}

void* Malloc(int n) { return Refuse() ? nullptr : base.xMalloc(n); }
void* Realloc(void* p, int n) { return Refuse() ? nullptr : base.xRealloc(p, n); }
void Free(void* p) { base.xFree(p); }
int Size(void* p) { return base.xSize(p); }
int Roundup(int n) { return base.xRoundup(n); }
int Init(void* app) { return base.xInit(app); }
void Shutdown(void* app) { base.xShutdown(app); }

}  // namespace

void FailingMalloc::Install() {
  // The old table must be read before it is replaced, since the wrappers forward to it.
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) != SQLITE_OK) std::abort();
  sqlite3_mem_methods counted{Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, base.pAppData};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) != SQLITE_OK) std::abort();
}

void FailingMalloc::FailAt(std::int64_t n, bool p) {
  count = 0;
  failAt = n;
  persistent = p;
  refused = false;
}

std::int64_t FailingMalloc::Count() { return count; }
bool FailingMalloc::Refused() { return refused; }

}  // namespace fault
