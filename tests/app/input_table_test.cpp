// Rows go into the table `input` as they are parsed: a record longer than
// any before adds columns, and what came before reads null there.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "apps/pik/input_table.h"

namespace pik_app {
namespace {

// The table as text: the column names, then each row, "|" between cells
// and "-" for a null.
std::string TableText(sqlite::Connection& conn) {
  std::string out;
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(conn.Handle(), "SELECT * FROM input ORDER BY rowid", -1, &raw, nullptr), SQLITE_OK);
  sqlite::StatementHandle stmt(raw);
  const int n = sqlite3_column_count(stmt.get());
  for (int i = 0; i < n; ++i) out += std::string(i ? "|" : "") + sqlite3_column_name(stmt.get(), i);
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    out += "\n";
    for (int i = 0; i < n; ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
      out += std::string(i ? "|" : "") + (t ? t : "-");
    }
  }
  return out;
}

TEST(InputTable, ColumnsGrowWithTheLongestRecord) {
  const struct {
    const char* name;
    std::vector<std::vector<std::string_view>> records;
    bool headerLine;
    const char* table;
  } cases[] = {
      {"a longer record later", {{"a"}, {"b", "c", "d"}, {"e", "f"}}, false, "c1|c2|c3\na|-|-\nb|c|d\ne|f|-"},
      {"names from the header, then cN", {{"code", ""}, {"1", "2", "3"}}, true, "code|c2|c3\n1|2|3"},
      {"names given twice", {{"x", "X", "x"}, {"1", "2", "3"}}, true, "x|X_2|x_3\n1|2|3"},
      {"a header longer than the rows", {{"a", "b", "c"}, {"1"}}, true, "a|b|c\n1|-|-"},
      {"only a header line", {{"a", "b"}}, true, "a|b"},
      {"no records", {}, true, "c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto conn = sqlite::Connection::OpenMemory();
    InputTable table(*conn, c.headerLine);
    std::size_t line = 0;
    for (const auto& r : c.records) table.Add(r, ++line);
    table.Finish();
    EXPECT_EQ(TableText(*conn), c.table);
  }
}

}  // namespace
}  // namespace pik_app
