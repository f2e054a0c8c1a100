// The table `input` on any records and header line: no crash, every field
// back byte for byte (a missing one as null), the columns as many as the
// longest record, their names unique as SQLite compares them, or a
// failure with a message.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/input_table.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::size_t kMaxRecords = 16;
constexpr std::size_t kMaxFields = 8;
constexpr std::size_t kMaxField = 24;

// Folds only A to Z and leaves bytes from 0x80 up alone, since SQLite ignores case in column names
// for ASCII letters only.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool headerLine = in.ConsumeBool();
  std::vector<std::vector<std::string>> records(in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords));
  for (auto& r : records) {
    // A record has at least one field, though that field may be empty; the list of records itself
    // may be empty.
    r.resize(in.ConsumeIntegralInRange<std::size_t>(1, kMaxFields));
    for (std::string& f : r) f = in.ConsumeRandomLengthString(kMaxField);
  }

  std::shared_ptr<sqlite::Connection> conn = sqlite::Connection::OpenMemory();
  try {
    pik_app::InputTable table(*conn, headerLine);
    for (std::size_t i = 0; i < records.size(); ++i)
      table.Add(std::vector<std::string_view>(records[i].begin(), records[i].end()), i + 1);
    table.Finish();
  } catch (const pik_app::Failure& f) {
    // A refused input ends the run here, and the table is not queried.
    FUZZ_CHECK(!f.message.empty());
    return 0;
  }

  const std::size_t first = headerLine && !records.empty() ? 1 : 0;
  // Starts at 1 because a table without records still has one column. The header record counts
  // too: a header of 3 fields over rows of 2 gives 3 columns, the last one null in each row.
  std::size_t columns = 1;
  for (const auto& r : records) columns = std::max(columns, r.size());

  sqlite3_stmt* raw = nullptr;
  // Row order matters, as the loop below compares each step with the next record in turn.
  FUZZ_CHECK(sqlite3_prepare_v2(conn->Handle(), "SELECT * FROM input ORDER BY rowid", -1, &raw, nullptr) ==
             SQLITE_OK);
  sqlite::StatementHandle stmt(raw);
  FUZZ_CHECK(static_cast<std::size_t>(sqlite3_column_count(raw)) == columns);
  std::set<std::string> names;
  for (int c = 0; c < sqlite3_column_count(raw); ++c) {
    const char* name = sqlite3_column_name(raw, c);
    FUZZ_CHECK(name != nullptr && *name != '\0');
    // Insertion fails on a repeat, so "Id" beside "ID" breaks the property.
    FUZZ_CHECK(names.insert(Lower(name)).second);
    // A name the header line gave is kept, suffixed at most.
    if (first == 1 && static_cast<std::size_t>(c) < records[0].size() && !records[0][c].empty())
      FUZZ_CHECK(std::string(name).rfind(records[0][c], 0) == 0);
  }
  for (std::size_t i = first; i < records.size(); ++i) {
    FUZZ_CHECK(sqlite3_step(raw) == SQLITE_ROW);
    for (std::size_t c = 0; c < columns; ++c) {
      const int at = static_cast<int>(c);
      // A field the record lacks must be null, unlike an empty field, which must be text of length
      // zero.
      if (c >= records[i].size()) {
        FUZZ_CHECK(sqlite3_column_type(raw, at) == SQLITE_NULL);
        continue;
      }
      // SQLite returns a null pointer for a zero-length value, hence the fallback to "". The
      // length comes from the byte count, so a field with a zero byte inside is compared whole.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(raw, at));
      const std::string back(text == nullptr ? "" : text, static_cast<std::size_t>(sqlite3_column_bytes(raw, at)));
      FUZZ_CHECK(sqlite3_column_type(raw, at) == SQLITE_TEXT);
      FUZZ_CHECK(back == records[i][c]);
    }
  }
  // No row may remain once the records are used up.
  FUZZ_CHECK(sqlite3_step(raw) == SQLITE_DONE);
  return 0;
}
