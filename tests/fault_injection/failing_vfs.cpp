/*
 * Registers a default VFS that counts reads and can make chosen ones fail, while the real work
 * stays with the VFS that was the default before. Open lets that VFS open its file in memory right
 * behind the shim's own header, then attaches kMethods, so each later file call lands in a wrapper
 * that finds the real file through Real and forwards to it. Read alone consults the counters,
 * which FailReadAt resets.
 */
#include "tests/fault_injection/failing_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace fault {

namespace {

constexpr char kName[] = "pik-failing-reads";
// Version 2 of the file methods: shared memory for WAL, no memory map.
constexpr int kMethodsVersion = 2;

sqlite3_vfs* base = nullptr;
sqlite3_vfs shim;
std::int64_t reads = 0;
std::int64_t failAt = 0;
bool persistent = false;
bool refused = false;

// The shim's file: its own header, then the default VFS's file.
struct File {
  // Must stay the first member: SQLite hands out a sqlite3_file pointer, and the wrappers cast it
  // back to File.
  sqlite3_file header;
  // The default VFS's file begins directly after this struct, in the extra bytes Install asks for
  // through szOsFile.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  ++reads;
  // With failAt 5, read 5 fails and read 6 goes through again, or fails too when persistent is
  // set. A failAt of 0 only counts.
  if (failAt != 0 && (reads == failAt || (persistent && reads > failAt))) {
    refused = true;
    return SQLITE_IOERR_READ;
  }
  return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// The entries are positional. The two nulls at the end are xFetch and xUnfetch, which SQLite does
// not call for a version below 3.
const sqlite3_io_methods kMethods = {kMethodsVersion,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  // SQLite calls xClose after a failed open too if the methods are set, so they stay null until
  // the real file is known to have its own.
  file->header.pMethods = nullptr;
  int rc = base->xOpen(base, name, file->real(), flags, outFlags);
  // A file the default VFS did not open has no methods, and so none here.
  if (file->real()->pMethods != nullptr) file->header.pMethods = &kMethods;
  return rc;
}

}  // namespace

void FailingVfs::Install() {
  // Run this once: a second call would find the shim as the default, and Open would then forward
  // to itself.
  base = sqlite3_vfs_find(nullptr);
  if (base == nullptr || base->iVersion < 1) std::abort();
  shim = *base;
  shim.zName = kName;
  // SQLite allocates this many bytes for each file, so the size has to cover the header and the
  // real file behind it.
  shim.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
  shim.xOpen = Open;
  // The copy brought along the default VFS's link in SQLite's list; registering sets a new one.
  shim.pNext = nullptr;
  if (sqlite3_vfs_register(&shim, 1) != SQLITE_OK) std::abort();
}

void FailingVfs::FailReadAt(std::int64_t n, bool p) {
  reads = 0;
  failAt = n;
  persistent = p;
  refused = false;
}

std::int64_t FailingVfs::Reads() { return reads; }
bool FailingVfs::Refused() { return refused; }

}  // namespace fault
