// The pick cycle when the heap runs out: operator new fails from the n-th
// allocation on, for every n over a small pick. Whatever n is, no exception
// leaves ShowPik, the cycle ends as a pick of the right row or as a failure,
// nothing leaks, and the next pick on a healthy heap works.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "tests/fixture.h"

namespace {
// -1: every allocation succeeds; otherwise how many more may succeed.
long g_allowed = -1;
bool g_hit = false;
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (g_allowed >= 0) {
    if (g_allowed == 0) {
      g_hit = true;
      throw std::bad_alloc();
    }
    --g_allowed;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace pik_test {
namespace {

// Fails every allocation from the n-th on while it lives.
class FailingHeap {
 public:
  explicit FailingHeap(long n) {
    g_hit = false;
    g_allowed = n;
  }
  ~FailingHeap() { g_allowed = -1; }
  static bool Hit() { return g_hit; }
};

// The most allocations any of the sweeps below needs is far below this; a
// sweep that reaches it has stopped finding the end of the cycle.
constexpr long kSweepLimit = 20000;

TEST(OutOfMemory, EveryAllocationOfASmallPickFailingEndsThePickCleanly) {
  long n = 0;
  for (; n < kSweepLimit; ++n) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(n));
    auto db = sqlite::Connection::OpenMemory();
    db->Execute(
        "CREATE TABLE items (code TEXT, name TEXT);"
        "INSERT INTO items VALUES ('A1', 'Apple'), ('B2', ' Banana '), ('C3', NULL);");
    sqlite::DataAccess data;
    headless::Host host(data);
    headless::Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(db);
    pik.PikSQL(u"SELECT code, name FROM items");
    pik.AddHeader(0, u"Code", 900);
    pik.AddHeader(1, u"Name", 900);
    host.Script({Action::SelectRow(1), Action::Enter()});

    rt::Boolean result = 0;
    bool escaped = false, hit = false;
    {
      FailingHeap heap(n);
      try {
        result = pik.ShowPik();
      } catch (...) {
        escaped = true;
      }
      hit = FailingHeap::Hit();
    }
    ASSERT_FALSE(escaped);
    if (result == rt::True) {
      EXPECT_EQ(pik.Cancel(), rt::False);
      EXPECT_EQ(pik.SelectedText(0), u"B2");
      EXPECT_EQ(pik.SelectedText(1), u"Banana");
    } else {
      EXPECT_EQ(result, rt::False);
      EXPECT_EQ(pik.Cancel(), rt::True);
    }
    // A healthy heap again: the next pick works.
    host.ClearMessages();
    host.ClearScript();
    host.Script({Action::SelectRow(2), Action::Enter()});
    ASSERT_EQ(pik.ShowPik(), rt::True) << (host.Messages().empty() ? "" : rt::ToUtf8(host.Messages()[0].prompt));
    EXPECT_EQ(pik.SelectedText(0), u"C3");
    EXPECT_TRUE(host.Messages().empty());
    if (!hit) break;  // the whole cycle ran without a failed allocation
  }
  EXPECT_LT(n, kSweepLimit);
  EXPECT_GT(n, 24) << "the sweep ended before it reached into the cycle";
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

TEST(OutOfMemory, OpeningADatabaseLeaksNoHandle) {
  const auto path = std::filesystem::temp_directory_path() / ("pik-oom-" + std::to_string(getpid()) + ".db");
  const std::string file = path.string();
  sqlite::Connection::OpenFile(file, false)->Execute("CREATE TABLE t(x)");
  long n = 0;
  for (; n < kSweepLimit; ++n) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(n));
    const std::size_t before = OpenDescriptors();
    bool hit = false, failed = false;
    {
      FailingHeap heap(n);
      try {
        sqlite::Connection::OpenFile(file, true);
      } catch (const rt::Error& e) {
        failed = e.Number() == rt::err::kOutOfMemory;
      }
      hit = FailingHeap::Hit();
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(failed, hit);
    if (!hit) break;
  }
  EXPECT_LT(n, kSweepLimit);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace pik_test
