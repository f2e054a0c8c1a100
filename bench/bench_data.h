// The data every pick benchmark runs on: 32,768 records of 4 columns in an
// in-memory SQLite database, and a control set up to pick from them.
#pragma once

#include <memory>
#include <string>

#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_bench {

constexpr int kRows = 32768;
inline const char* const kQuery = "SELECT code, name, city, amount FROM data";

inline std::shared_ptr<sqlite::Connection> Database() {
  static std::shared_ptr<sqlite::Connection> db = [] {
    auto c = sqlite::Connection::OpenMemory();
    c->Execute(
        "CREATE TABLE data (code TEXT, name TEXT, city TEXT, amount REAL);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 32768)"
        " INSERT INTO data SELECT printf('C%05d', i), printf('Customer number %d', i),"
        " printf('City %d', i % 97), (i * 37 % 10000) / 100.0 FROM n;");
    return c;
  }();
  return db;
}

// Connection, query and four headers.
inline void Define(control::Pik& pik) {
  pik.ActiveConnection(Database());
  pik.PikSQL(rt::FromUtf8(kQuery));
  pik.AddHeader(0, u"Code", 900);
  pik.AddHeader(1, u"Name", 2400);
  pik.AddHeader(2, u"City", 1500);
  pik.AddHeader(3, u"Amount", 900);
}

// The shapes the cost-growth lines measure: the first `columns` of the four
// columns repeated, over the first `rows` records.
inline constexpr const char* kColumnNames[] = {"code", "name", "city", "amount"};
inline constexpr int kBaseColumns = 4;

inline std::string ShapeQuery(int rows, int columns) {
  std::string q = "SELECT ";
  for (int c = 0; c < columns; ++c) {
    if (c) q += ", ";
    q += kColumnNames[c % kBaseColumns];
    if (c >= kBaseColumns)
      q += " AS " + std::string(kColumnNames[c % kBaseColumns]) + std::to_string(c / kBaseColumns);
  }
  return q + " FROM data LIMIT " + std::to_string(rows);
}

// A control picking from that shape, with one header a column.
inline void DefineShape(control::Pik& pik, int rows, int columns) {
  pik.ActiveConnection(Database());
  pik.PikSQL(rt::FromUtf8(ShapeQuery(rows, columns)));
  for (int c = 0; c < columns; ++c)
    pik.AddHeader(static_cast<rt::Int16>(c), rt::FromUtf8(kColumnNames[c % kBaseColumns]), 900);
}

}  // namespace pik_bench
