// One pick cycle on the headless host, played by a scripted user, and the
// properties its ending must have whatever the data: one of the three
// outcomes, the messages that belong to it, and a chosen row that is exactly
// the record the data access gave for it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/data_access.h"
#include "runtime/rt.h"

namespace pik_fuzz {

// The records of a query as the data access gives them, read through a
// recordset of its own; nullopt when the query cannot be opened.
struct Records {
  std::int32_t fieldCount = 0;
  std::vector<rt::Text> names;  // of the first fields
  std::vector<std::vector<std::optional<rt::Text>>> rows;
  bool readFailed = false;  // opened, but a later call failed
};
std::optional<Records> ReadRecords(host::DataAccess& data, const host::ConnectionRef& conn, const rt::Text& sql);

enum class UserAct { kEnter, kOk, kDblClick, kEsc, kCancel, kCloseBox };

struct CycleInput {
  std::vector<std::pair<rt::Int16, rt::Text>> headerTexts;  // AddHeader index, text
  std::vector<rt::Int16> headerWidths;
  rt::Text sql;
  std::int32_t row = -1;  // the row the user selects; -1 none
  UserAct act = UserAct::kEnter;
};

// What a second cycle on the same host picks, to show that the first left
// the shared dialog fit for it: the first cell of its first row.
struct Healthy {
  host::DataAccess& data;
  host::ConnectionRef conn;
  rt::Text sql;
  rt::Text firstCell;
};

// Runs the cycle with a fresh host and control over `conn`, checks every
// property against `expected` (what ReadRecords gave for the same query),
// then checks that the healthy cycle picks on the same host.
void RunAndCheck(host::DataAccess& data, const host::ConnectionRef& conn, const CycleInput& in,
                 const std::optional<Records>& expected, const Healthy& after);

}  // namespace pik_fuzz
