// A control on the headless host over a real in-memory SQLite database.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "control/pik.h"
#include "dialog/frm_pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_test {

using headless::Action;

inline rt::Text T(const std::string& utf8) { return rt::FromUtf8(utf8); }
inline std::string U(const rt::Text& text) { return rt::ToUtf8(text); }

// Makes a table `t` of `rows` records with texts a<i>, b<i>, ... per column.
inline void MakeRows(sqlite::Connection& db, const std::string& table, int columns, int rows) {
  std::string create = "CREATE TABLE " + table + " (";
  for (int c = 0; c < columns; ++c) create += (c ? ", c" : "c") + std::to_string(c);
  db.Execute(create + ")");
  db.Execute("BEGIN");
  // The recursive counter yields i = 0 up to rows - 1, so one statement fills the table: rows = 3
  // gives i = 0, 1, 2.
  std::string insert = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                       std::to_string(rows) + ") INSERT INTO " + table + " SELECT ";
  // Column c gets the letter 'a' + c joined to i: two columns select 'a' || i and 'b' || i, so
  // record 2 reads a2, b2.
  for (int c = 0; c < columns; ++c)
    insert += std::string(c ? ", " : "") + "'" + static_cast<char>('a' + c) + "' || i";
  db.Execute(insert + " FROM n");
  db.Execute("COMMIT");
}

class PickTest : public ::testing::Test {
 protected:
  PickTest() {
    db->Execute(
        "CREATE TABLE items (code TEXT, name TEXT, grp TEXT, price REAL);"
        "INSERT INTO items VALUES ('A1', 'Apple', 'fruit', 0.5);"
        "INSERT INTO items VALUES ('B2', '  Banana split  ', NULL, 2.25);"
        "INSERT INTO items VALUES ('C3', 'Cherry', 'fruit', 3);"
        "CREATE TABLE empty_items (code TEXT, name TEXT);");
    pik.ActiveConnection(db);
    pik.PikSQL(u"SELECT code, name, grp, price FROM items ORDER BY code");
  }

  dialog::FrmPik& Dlg() { return dialog::FrmPik::Shared(host); }

  // The texts of the chosen row, columns 0..last.
  std::vector<std::string> Row(int last) {
    std::vector<std::string> out;
    // The last column is included: Row(1) gives two texts, and a negative last gives none.
    for (int i = 0; i <= last; ++i) out.push_back(U(pik.SelectedText(static_cast<rt::Int16>(i))));
    return out;
  }

  // The declaration order matters: members are built top down and destroyed bottom up, so host can
  // take data, and pik can take host and site, while those exist. The constructor body runs after
  // all of them, so it can already use db and pik.
  std::shared_ptr<sqlite::Connection> db = sqlite::Connection::OpenMemory();
  sqlite::DataAccess data;
  headless::Host host{data};
  headless::Site site;
  control::Pik pik{host, site};
};

}  // namespace pik_test
