// Sweeps a fault over every point of a pick cycle: for n = 1, 2, ... up to
// the number of points a healthy cycle passes, the n-th fails (once, or from
// then on), and every pick must end in one of its outcomes with the right
// rows; the next pick on the same connection, with nothing failing, picks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "tests/fault_injection/pick_outcome.h"

namespace fault {

struct Injector {
  std::function<void(std::int64_t n, bool persistent)> failAt;
  std::function<void()> disarm;
  std::function<std::int64_t()> count;
  std::function<bool()> refused;
};

// Outcome name (with the first message) -> how many points ended so.
using Tally = std::map<std::string, int>;

// The connection is opened before the fault is armed, as an application
// opens it before it asks for a pick; with `withOpen` the opening is swept
// too, and a connection that cannot be opened is the application's error.
inline Tally Sweep(const Injector& fault, const std::string& path, int rows, bool persistent, bool withOpen) {
  Tally tally;
  std::int64_t points;
  {
    std::shared_ptr<sqlite::Connection> conn;
    if (!withOpen) conn = sqlite::Connection::OpenFile(path, true);
    fault.disarm();  // counting starts here
    if (withOpen) conn = sqlite::Connection::OpenFile(path, true);
    PickOutcome healthy = Pick(conn);
    points = fault.count();
    EXPECT_EQ(healthy.kind, PickOutcome::Kind::kPick);
    EXPECT_EQ(Judge(healthy, rows), "");
  }
  EXPECT_GT(points, 0);
  for (std::int64_t n = 1; n <= points; ++n) {
    SCOPED_TRACE("point " + std::to_string(n) + " of " + std::to_string(points));
    std::shared_ptr<sqlite::Connection> conn;
    if (!withOpen) conn = sqlite::Connection::OpenFile(path, true);
    fault.failAt(n, persistent);
    std::string name;
    if (withOpen) {
      try {
        conn = sqlite::Connection::OpenFile(path, true);
      } catch (const rt::Error& e) {
        name = "connection not opened (" + rt::ToUtf8(e.Description()) + ")";
      }
    }
    if (conn) {
      PickOutcome o = Pick(conn);
      EXPECT_EQ(Judge(o, rows), "") << o.Describe();
      name = KindName(o.kind);
      if (!o.messages.empty() && o.kind != PickOutcome::Kind::kOpenFailure)
        name += " \"" + rt::ToUtf8(o.messages[0].prompt) + "\"";
      if (o.kind == PickOutcome::Kind::kPick && fault.refused()) name += " (SQLite recovered)";
    }
    fault.disarm();
    ++tally[name];
    if (!conn) conn = sqlite::Connection::OpenFile(path, true);
    PickOutcome again = Pick(conn);
    EXPECT_EQ(again.kind, PickOutcome::Kind::kPick) << again.Describe();
    EXPECT_EQ(Judge(again, rows), "");
  }
  return tally;
}

inline void Print(const std::string& what, const Tally& tally) {
  std::printf("%s:\n", what.c_str());
  for (const auto& [name, n] : tally) std::printf("  %5d  %s\n", n, name.c_str());
}

}  // namespace fault
