// The database under the application's connection changing between picks:
// locked by another connection, removed, truncated, overwritten with
// garbage. Each pick ends in one of its outcomes, never with rows the
// database does not hold; once the database is sound again, a pick works.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "tests/fault_injection/pick_outcome.h"

namespace fault {
namespace {

constexpr int kRows = 3000;
constexpr std::uintmax_t kPage = 4096;  // SQLite's default page size
constexpr unsigned kGarbageSeed = 20261222;

using Kind = PickOutcome::Kind;

void Truncate(const std::string& path, std::uintmax_t size) { std::filesystem::resize_file(path, size); }

void Garbage(const std::string& path, std::uintmax_t from) {
  const std::uintmax_t size = std::filesystem::file_size(path);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(from));
  std::mt19937 bytes(kGarbageSeed);
  for (std::uintmax_t i = from; i < size; ++i) f.put(static_cast<char>(bytes()));
}

std::string Contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Into the same file where it still exists, so that a connection holding
// it open reads the sound bytes again.
void Restore(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Change {
  const char* name;
  std::function<void(const std::string&)> apply;
  Kind sameConnection;  // the connection that picked before the change
  Kind newConnection;   // one opened after it (read-only, as pik opens)
  // Whether the connection that saw the change picks once the file is sound
  // again. One that read an empty file keeps the empty schema it read then
  // (SQLite's own cache); the application opens the database anew.
  bool sameRecovers = true;
};

TEST(DatabaseChangesBetweenPicks, EndsInAnOutcomeAndRecovers) {
  const Change changes[] = {
      {"removed", [](const std::string& p) { std::filesystem::remove(p); }, Kind::kPick, Kind::kOther},
      {"truncated to 0 bytes", [](const std::string& p) { Truncate(p, 0); }, Kind::kOpenFailure,
       Kind::kOpenFailure, false},
      {"truncated to its first page", [](const std::string& p) { Truncate(p, kPage); }, Kind::kOpenFailure,
       Kind::kOpenFailure},
      {"truncated to half", [](const std::string& p) { Truncate(p, std::filesystem::file_size(p) / 2); },
       Kind::kOpenFailure, Kind::kOpenFailure},
      {"overwritten with garbage", [](const std::string& p) { Garbage(p, 0); }, Kind::kOpenFailure,
       Kind::kOpenFailure},
      // The first page still says the file is unchanged, so the connection
      // keeps the pages it read before and shows the rows as they were.
      {"garbage after the first page", [](const std::string& p) { Garbage(p, kPage); }, Kind::kPick,
       Kind::kOpenFailure},
  };
  TempDir dir;
  const std::string path = dir.File("items.db");
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    WriteDatabase(path, kRows);
    const std::string sound = Contents(path);
    auto conn = sqlite::Connection::OpenFile(path, true);
    ASSERT_EQ(Pick(conn).kind, Kind::kPick);
    c.apply(path);

    PickOutcome same = Pick(conn);
    EXPECT_EQ(Judge(same, kRows), "") << same.Describe();
    EXPECT_EQ(same.kind, c.sameConnection) << same.Describe();
    std::printf("%-30s same connection: %s\n", c.name, same.Describe().c_str());

    std::shared_ptr<sqlite::Connection> fresh;
    try {
      fresh = sqlite::Connection::OpenFile(path, true);
    } catch (const rt::Error& e) {
      // A read-only connection never creates the file: the application's
      // own error, before any pick.
      EXPECT_EQ(c.newConnection, Kind::kOther) << rt::ToUtf8(e.Description());
      std::printf("%-30s new connection: not opened (%s)\n", c.name, rt::ToUtf8(e.Description()).c_str());
    }
    if (fresh) {
      PickOutcome o = Pick(fresh);
      EXPECT_EQ(Judge(o, kRows), "") << o.Describe();
      EXPECT_EQ(o.kind, c.newConnection) << o.Describe();
      std::printf("%-30s new connection: %s\n", c.name, o.Describe().c_str());
    }

    // Sound again, written back in place: the same connection and a new
    // one pick.
    Restore(path, sound);
    for (const auto& again : {conn, sqlite::Connection::OpenFile(path, true)}) {
      PickOutcome o = Pick(again);
      const bool same = again == conn;
      EXPECT_EQ(o.kind, same && !c.sameRecovers ? Kind::kOpenFailure : Kind::kPick)
          << (same ? "same" : "new") << " connection: " << o.Describe();
      EXPECT_EQ(Judge(o, kRows), "");
    }
  }
}

TEST(DatabaseChangesBetweenPicks, LockedByAnotherConnection) {
  TempDir dir;
  const std::string path = dir.File("items.db");
  WriteDatabase(path, kRows);
  auto conn = sqlite::Connection::OpenFile(path, true);
  ASSERT_EQ(Pick(conn).kind, Kind::kPick);

  // Another program writes and holds its exclusive lock: the pick does not
  // wait on the user's thread, it fails to open the query.
  auto other = sqlite::Connection::OpenFile(path, false);
  other->Execute("BEGIN EXCLUSIVE; UPDATE items SET name = 'changed' WHERE qty = 0");
  for (const auto& c : {conn, sqlite::Connection::OpenFile(path, true)}) {
    PickOutcome o = Pick(c);
    EXPECT_EQ(o.kind, Kind::kOpenFailure) << o.Describe();
    std::printf("exclusive lock held elsewhere: %s\n", o.Describe().c_str());
  }
  other->Execute("ROLLBACK");
  PickOutcome o = Pick(conn);
  EXPECT_EQ(o.kind, Kind::kPick) << o.Describe();
  EXPECT_EQ(Judge(o, kRows), "");
}

}  // namespace
}  // namespace fault
