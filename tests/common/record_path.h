// Whether a pick's rows reach the list as the data access holds them: one
// pick cycle on the headless host over a result of long texts, with the
// list looked at when the dialog is loaded. Every row must be its record
// (a wrong record index shows), every row must be shown by reference, and
// the bytes the cycle asked of the heap up to then must come to one copy of
// the result's text (a second copy of the records, anywhere on the way,
// shows). Needs a program that links tests/common/counting_heap.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "control/pik.h"
#include "platform/headless/headless.h"
#include "tests/common/counting_heap.h"

namespace pik_test {

struct RecordPath {
  static constexpr int kRecords = 4000;
  static constexpr int kColumns = 4;
  static constexpr int kPadding = 40;  // characters after a cell's key
  // One copy of the records in the store, with its length prefixes and its
  // room not yet used, is well within this part of the text; a second copy
  // is at least as large again.
  static constexpr double kOneCopy = 1.5;
  // What the cycle asks for beside the records: the dialog, the columns, the
  // binding's buffers.
  static constexpr std::size_t kBeside = 128 * 1024;

  // Column k of record r.
  static std::string Cell(int r, int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%c%05d", 'a' + k, r);
    return key + std::string(kPadding, 'x');
  }
  static std::size_t TextBytes() { return static_cast<std::size_t>(kRecords) * kColumns * Cell(0, 0).size(); }
  // The query for SQLite (and its ODBC driver) and for PostgreSQL.
  static std::string SqliteQuery() {
    std::string q = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                    std::to_string(kRecords) + ") SELECT ";
    for (int k = 0; k < kColumns; ++k)
      q += std::string(k ? ", " : "") + "printf('" + static_cast<char>('a' + k) + "%05d', i) || '" +
           std::string(kPadding, 'x') + "' AS c" + std::to_string(k);
    return q + " FROM n ORDER BY i";
  }
  static std::string PostgresQuery() {
    std::string q = "SELECT ";
    for (int k = 0; k < kColumns; ++k)
      q += std::string(k ? ", " : "") + "'" + static_cast<char>('a' + k) + "' || lpad(i::text, 5, '0') || '" +
           std::string(kPadding, 'x') + "' AS c" + std::to_string(k);
    return q + " FROM generate_series(0, " + std::to_string(kRecords - 1) + ") AS i ORDER BY i";
  }
};

// Runs the cycle and checks the three properties.
inline void ExpectRowsShownAsHeld(host::DataAccess& data, const host::ConnectionRef& conn,
                                  const std::string& sql) {
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(conn);
  pik.PikSQL(rt::FromUtf8(sql));
  for (int k = 0; k < RecordPath::kColumns; ++k)
    pik.AddHeader(static_cast<rt::Int16>(k), rt::FromUtf8("c" + std::to_string(k)), 900);
  std::size_t asked = 0;
  bool looked = false;
  const std::size_t before = AllocatedBytes();
  host.Script({headless::Action::Inspect([&](headless::Window& w) {
                 asked = AllocatedBytes() - before;  // before the look itself asks for any
                 looked = true;
                 headless::List* list = w.FindList("lstPik");
                 ASSERT_NE(list, nullptr);
                 ASSERT_EQ(list->RowCount(), RecordPath::kRecords);
                 EXPECT_EQ(list->SharedRows(), RecordPath::kRecords) << "rows copied into the list";
                 int wrong = 0;
                 for (int r = 0; r < RecordPath::kRecords; ++r)
                   for (int k = 0; k < RecordPath::kColumns; ++k)
                     if (list->CellUtf8(r, k) != RecordPath::Cell(r, k) && wrong++ < 3)
                       ADD_FAILURE() << "row " << r << " column " << k << ": " << list->CellUtf8(r, k);
                 EXPECT_EQ(wrong, 0);
               }),
               headless::Action::SelectRow(RecordPath::kRecords - 1), headless::Action::Enter()});
  EXPECT_EQ(pik.ShowPik(), rt::True);
  ASSERT_TRUE(looked) << "the dialog was not shown";
  EXPECT_EQ(rt::ToUtf8(pik.SelectedText(RecordPath::kColumns - 1)),
            RecordPath::Cell(RecordPath::kRecords - 1, RecordPath::kColumns - 1));
  const std::size_t text = RecordPath::TextBytes();
  EXPECT_LE(asked,
            static_cast<std::size_t>(RecordPath::kOneCopy * static_cast<double>(text)) + RecordPath::kBeside)
      << "the fill asked for " << asked << " bytes for " << text << " bytes of text";
}

}  // namespace pik_test
