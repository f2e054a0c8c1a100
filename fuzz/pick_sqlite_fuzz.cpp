// The pick cycle over a real in-memory SQLite database built from the input:
// random column names and header descriptors, cells that are null, integers,
// reals, texts of any bytes (invalid UTF-8, encoded surrogates), blobs and
// huge texts, many columns, and queries of the input's own text.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/pick_oracle.h"
#include "platform/sqlite/sqlite_data.h"

namespace {

constexpr int kMaxColumns = 120;  // "many"; SQLite's own limit is 2000
constexpr int kFewColumns = 6;
constexpr int kMaxRows = 24;
constexpr int kMaxHeaders = 8;
constexpr std::size_t kHugeMin = 60 * 1024;  // about one 64 KiB storage block
constexpr std::size_t kHugeMax = 70 * 1024;
// One cell kind in kKindChoices is huge, and only in one input of
// kHugeInputs, so that most inputs stay fast.
constexpr int kKindChoices = 12;
constexpr int kHugeInputs = 8;
constexpr int kMaxHugeCells = 1;
constexpr std::size_t kShortText = 48;
// Bounds for a query of the input's own text: VM steps and value size.
constexpr int kProgressPeriod = 1000;
constexpr int kProgressLimit = 200;
constexpr int kLengthLimit = 4 * 1024 * 1024;

enum class Kind { kNull, kInteger, kReal, kText, kBlob, kHuge };

// A query of the input's own text may read and compute, nothing else: no
// writes, no attached files, and no function whose answer changes between
// two runs of the same query (the properties compare two runs).
int Authorize(void*, int action, const char* a, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION: {
      static constexpr const char* kChanging[] = {
          "random",       "randomblob",   "changes",           "total_changes", "last_insert_rowid", "date",
          "time",         "datetime",     "julianday",         "strftime",      "unixepoch",         "timediff",
          "current_date", "current_time", "current_timestamp", "sqlite_offset"};
      for (const char* f : kChanging)
        if (sqlite3_stricmp(a, f) == 0) return SQLITE_DENY;
      return SQLITE_OK;
    }
    default: return SQLITE_DENY;
  }
}

int Progress(void* count) { return ++*static_cast<int*>(count) > kProgressLimit; }

std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char ch : name) {
    if (ch == '\0') continue;
    q += ch;
    if (ch == '"') q += '"';
  }
  return q + "\"";
}

rt::Text Utf16Units(const std::string& bytes) {
  rt::Text t;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    t.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return t;
}

bool ValidUtf8(const std::string& s) {
  // What a text is in this check: no surrogate, no overlong form, at most
  // U+10FFFF.
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

struct Cell {
  Kind kind = Kind::kNull;
  long long integer = 0;
  double real = 0;
  std::string bytes;
};

// What the data access shows for a cell it read from the table: integers in
// decimal, reals that read back exactly, texts unchanged, blobs as X'hex'.
void CheckCellText(const Cell& cell, const std::optional<rt::Text>& value) {
  switch (cell.kind) {
    case Kind::kNull: FUZZ_CHECK(!value); return;
    case Kind::kInteger: FUZZ_CHECK(value && rt::ToUtf8(*value) == std::to_string(cell.integer)); return;
    case Kind::kReal: {
      if (std::isnan(cell.real)) {  // SQLite stores a NaN as null
        FUZZ_CHECK(!value);
        return;
      }
      FUZZ_CHECK(value);
      if (std::isinf(cell.real)) return;
      const std::string s = rt::ToUtf8(*value);
      double back = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
      FUZZ_CHECK(ec == std::errc() && end == s.data() + s.size() && back == cell.real);
      return;
    }
    case Kind::kBlob: {
      FUZZ_CHECK(value);
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string want = "X'";
      for (unsigned char b : cell.bytes) want += {kHex[b >> 4], kHex[b & 0xF]};
      FUZZ_CHECK(rt::ToUtf8(*value) == want + "'");
      return;
    }
    case Kind::kText:
    case Kind::kHuge:
      FUZZ_CHECK(value);
      if (ValidUtf8(cell.bytes)) FUZZ_CHECK(*value == rt::FromUtf8(cell.bytes));
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool many = in.ConsumeBool();
  const int columns = in.ConsumeIntegralInRange<int>(1, many ? kMaxColumns : kFewColumns);
  const int rows = in.ConsumeIntegralInRange<int>(0, kMaxRows);

  pik_fuzz::CycleInput cycle;
  const int headers = in.ConsumeIntegralInRange<int>(0, kMaxHeaders);
  for (int i = 0; i < headers; ++i) {
    // Indexes mostly ascend from 0, sometimes repeat or skip.
    const rt::Int16 index =
        in.ConsumeBool() ? static_cast<rt::Int16>(i) : in.ConsumeIntegralInRange<rt::Int16>(0, kMaxHeaders);
    const std::string raw = in.ConsumeRandomLengthString(kShortText);
    cycle.headerTexts.emplace_back(index, in.ConsumeBool() ? rt::FromUtf8(raw) : Utf16Units(raw));
    cycle.headerWidths.push_back(in.ConsumeIntegral<rt::Int16>());
  }

  std::vector<std::string> names;
  for (int k = 0; k < columns; ++k) names.push_back(in.ConsumeRandomLengthString(16));

  std::vector<std::vector<Cell>> table(static_cast<std::size_t>(rows));
  // An input that has run out reads as the bottom of a range: huge texts
  // take its top.
  int huge = in.ConsumeIntegralInRange<int>(1, kHugeInputs) == kHugeInputs ? 0 : kMaxHugeCells;
  for (auto& row : table) {
    row.resize(static_cast<std::size_t>(columns));
    for (Cell& cell : row) {
      const int choice = in.ConsumeIntegralInRange<int>(0, kKindChoices - 1);
      cell.kind =
          choice == kKindChoices - 1 ? Kind::kHuge : static_cast<Kind>(choice % static_cast<int>(Kind::kHuge));
      switch (cell.kind) {
        case Kind::kInteger: cell.integer = in.ConsumeIntegral<long long>(); break;
        case Kind::kReal: cell.real = in.ConsumeFloatingPoint<double>(); break;
        case Kind::kText:
        case Kind::kBlob: cell.bytes = in.ConsumeRandomLengthString(kShortText); break;
        case Kind::kHuge:
          if (huge++ >= kMaxHugeCells) {
            cell.kind = Kind::kText;
            break;
          }
          cell.bytes.assign(in.ConsumeIntegralInRange<std::size_t>(kHugeMin, kHugeMax),
                            static_cast<char>(in.ConsumeIntegralInRange<int>(0x20, 0x7E)));
          break;
        case Kind::kNull: break;
      }
    }
  }

  const int mode = in.ConsumeIntegralInRange<int>(0, 2);
  cycle.row = in.ConsumeIntegralInRange<std::int32_t>(-1, rows);
  cycle.act = static_cast<pik_fuzz::UserAct>(in.ConsumeIntegralInRange<int>(0, 5));

  auto conn = sqlite::Connection::OpenMemory();
  sqlite3* db = conn->Handle();
  std::string create = "CREATE TABLE t (";
  for (int k = 0; k < columns; ++k) create += (k ? ", c" : "c") + std::to_string(k);
  conn->Execute(create + ")");
  std::string insert = "INSERT INTO t VALUES (";
  for (int k = 0; k < columns; ++k) insert += k ? ", ?" : "?";
  insert += ")";
  sqlite3_stmt* stmt = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) == SQLITE_OK);
  for (const auto& row : table) {
    for (int k = 0; k < columns; ++k) {
      const Cell& cell = row[static_cast<std::size_t>(k)];
      const int at = k + 1;
      switch (cell.kind) {
        case Kind::kNull: sqlite3_bind_null(stmt, at); break;
        case Kind::kInteger: sqlite3_bind_int64(stmt, at, cell.integer); break;
        case Kind::kReal: sqlite3_bind_double(stmt, at, cell.real); break;
        case Kind::kBlob:
          sqlite3_bind_blob(stmt, at, cell.bytes.data(), static_cast<int>(cell.bytes.size()), SQLITE_TRANSIENT);
          break;
        case Kind::kText:
        case Kind::kHuge:
          sqlite3_bind_text(stmt, at, cell.bytes.data(), static_cast<int>(cell.bytes.size()), SQLITE_TRANSIENT);
          break;
      }
    }
    FUZZ_CHECK(sqlite3_step(stmt) == SQLITE_DONE);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);

  // Every column under the input's name for it (names may repeat).
  std::string select = "SELECT ";
  for (int k = 0; k < columns; ++k)
    select += (k ? ", c" : "c") + std::to_string(k) + " AS " + Quoted(names[static_cast<std::size_t>(k)]);
  select += " FROM t ORDER BY rowid";
  const std::string own = in.ConsumeRemainingBytesAsString();
  std::string sql = mode == 0 ? select : mode == 1 ? select + ";  -- all of it\n" : own;
  cycle.sql = rt::FromUtf8(sql);

  int steps = 0;
  sqlite3_set_authorizer(db, Authorize, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLengthLimit);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_progress_handler(db, kProgressPeriod, Progress, &steps);

  sqlite::DataAccess access;
  const std::optional<pik_fuzz::Records> expected = pik_fuzz::ReadRecords(access, conn, cycle.sql);
  if (mode != 2) {
    // The table's own query: the data access gives every cell as stored.
    FUZZ_CHECK(expected && !expected->readFailed && expected->rows.size() == table.size());
    for (std::size_t r = 0; r < table.size(); ++r)
      for (std::size_t k = 0; k < table[r].size(); ++k) CheckCellText(table[r][k], expected->rows[r][k]);
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::string name;
      for (char ch : names[k])
        if (ch != '\0') name += ch;
      if (ValidUtf8(name)) FUZZ_CHECK(expected->names[k] == rt::FromUtf8(name));
    }
  }
  steps = 0;
  pik_fuzz::RunAndCheck(access, conn, cycle, expected, {access, conn, u"SELECT 'healthy'", u"healthy"});
  return 0;
}
