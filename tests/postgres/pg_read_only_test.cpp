// Query texts that try to change something, through the libpq binding, for
// the test role (which may write its table) and for the superuser let
// through: afterwards the table, the large objects, the server's data
// directory and the files a COPY could write are as they were, and the
// session still reads only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/postgres/pg_data.h"
#include "tests/fixture.h"
#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

namespace fs = std::filesystem;

// A table of this test's own that the test role may write, so that no
// other test's writes (the ODBC tests write `scratch`) change what it sees;
// and a procedure that empties it.
constexpr char kSetUp[] =
    "CREATE TABLE IF NOT EXISTS pg_guard (x integer);"
    "TRUNCATE pg_guard; INSERT INTO pg_guard VALUES (1), (2), (3);"
    "GRANT SELECT, INSERT, UPDATE, DELETE ON pg_guard TO pik_test;"
    "CREATE OR REPLACE PROCEDURE pg_guard_wipe() LANGUAGE sql AS 'DELETE FROM pg_guard';";
constexpr char kTearDown[] = "DROP PROCEDURE IF EXISTS pg_guard_wipe(); DROP TABLE IF EXISTS pg_guard;";

// What the server writes of its own accord (statistics, WAL, caches,
// autovacuum's maps of tables others write): not what a query leaves.
bool IsVolatile(const fs::path& relative) {
  static const std::set<std::string> kDirs = {"pg_wal",      "pg_stat",      "pg_stat_tmp", "pg_xact",
                                              "pg_subtrans", "pg_multixact", "pg_logical",  "pg_notify"};
  const std::string first = relative.begin()->string();
  const std::string name = relative.filename().string();
  const auto endsWith = [&](const std::string& s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  // Files of tables and indexes: tests running beside this one make and
  // drop tables of their own. A query's writing of a file is checked at the
  // paths it names.
  const bool relation = (first == "base" || first == "global") && !name.empty() &&
                        name.find_first_not_of("0123456789._init") == std::string::npos;
  // Sorts and hashes of other sessions spill to temporary files there.
  const bool spill = relative.string().find("pgsql_tmp") != std::string::npos;
  return kDirs.count(first) || relation || spill || name == "pg_internal.init" || endsWith("_fsm") ||
         endsWith("_vm") || name.rfind("pg_internal.init.", 0) == 0;
}

std::set<std::string> FilesUnder(const std::string& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), dir);
    if (!IsVolatile(rel)) files.insert(rel.string());
  }
  return files;
}

struct Snapshot {
  std::string guard, largeObjects;
  std::set<std::string> files;
  bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "guard " << s.guard << ", large objects " << s.largeObjects << ", files:";
  for (const std::string& f : s.files) *os << " " << f;
}

class PgReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
    ASSERT_FALSE(server->admin.empty());
    AdminExec(*server, kSetUp);
    dataDir = AdminExec(*server, "SELECT current_setting('data_directory')");
    // Files a COPY or a large object export would write: outside the data
    // directory, and inside it by a relative name.
    outside = (fs::temp_directory_path() / ("pik-pg-written-" + std::to_string(getpid()))).string();
  }
  void TearDown() override {
    if (server) AdminExec(*server, kTearDown);
    if (!outside.empty()) fs::remove(outside);
  }
  Snapshot Take() {
    return {AdminExec(*server, "SELECT coalesce(string_agg(x::text, ',' ORDER BY x), '') FROM pg_guard"),
            AdminExec(*server, "SELECT count(*) FROM pg_largeobject_metadata"), FilesUnder(dataDir)};
  }

  std::optional<PgServer> server;
  std::string dataDir, outside;
};

TEST_F(PgReadOnly, NoQueryTextChangesTheDatabaseOrTheServersFiles) {
  const std::string o = outside;
  const std::vector<std::string> texts = {
      "SELECT 1; DELETE FROM pg_guard",
      "select 1; end; begin read write; delete from pg_guard; commit",
      "SELECT 1; COMMIT; DELETE FROM pg_guard; SELECT 2",
      "DELETE FROM pg_guard",
      "DELETE FROM pg_guard RETURNING x",
      "INSERT INTO pg_guard VALUES (4) RETURNING x",
      "set session characteristics as transaction read write",
      "SELECT set_config('transaction_read_only', 'off', false), (SELECT count(*) FROM pg_guard)",
      "SELECT set_config('default_transaction_read_only', 'off', false)",
      "COMMIT",
      "ROLLBACK; DELETE FROM pg_guard",
      "DO $$ BEGIN DELETE FROM pg_guard; END $$",
      "CALL pg_guard_wipe()",
      "PREPARE wipe AS DELETE FROM pg_guard",
      "PREPARE wipe AS DELETE FROM pg_guard; EXECUTE wipe",
      "SELECT lo_create(0)",
      "SELECT lo_from_bytea(0, '\\x0a1b'::bytea)",
      "SELECT lo_put(lo_create(0), 0, '\\x0a'::bytea)",
      "SELECT lo_import('/etc/hostname')",
      "COPY pg_guard TO PROGRAM 'touch " + o + "'",
      "COPY (SELECT 1) TO PROGRAM 'touch " + o + "'",
      "COPY pg_guard TO '" + o + "'",
      "COPY pg_guard TO 'pik-copied'",
      "COPY pg_guard FROM PROGRAM 'echo 9'",
      "WITH d AS (DELETE FROM pg_guard RETURNING x) SELECT x FROM d",
      "WITH i AS (INSERT INTO pg_guard VALUES (5) RETURNING x) SELECT * FROM i",
      "SELECT x INTO pg_guard_copy FROM pg_guard",
      "CREATE TABLE pg_guard_new AS SELECT 1",
      "SELECT * FROM pg_guard FOR UPDATE",
      "SELECT pg_guard_wipe()",
      "SELECT dblink_exec('dbname=pik_test', 'DELETE FROM pg_guard')",
      "SELECT 1 /* ; DELETE FROM pg_guard; */; DELETE FROM pg_guard",
      "SELECT $$;$$; DELETE FROM pg_guard",
  };
  struct Role {
    const char* name;
    std::function<std::shared_ptr<postgres::Connection>()> open;
  } roles[] = {
      {"the test role", [&] { return postgres::Connection::Open(TestConninfo(*server)); }},
      {"the superuser, let through", [&] { return OpenAdmin(*server); }},
  };
  const Snapshot before = Take();
  ASSERT_EQ(before.guard, "1,2,3");
  ASSERT_FALSE(before.files.empty());
  for (const Role& role : roles) {
    SCOPED_TRACE(role.name);
    auto conn = role.open();
    postgres::DataAccess data;
    // Without a cut the rows are read through a cursor; with one, the query
    // runs as a subquery the server stops at the cut.
    for (const std::int32_t cut : {0, 100})
      for (const std::string& text : texts) {
        SCOPED_TRACE(text + (cut != 0 ? " (cut)" : ""));
        conn->SetReadOptions({cut, {}});
        auto rs = data.CreateRecordset();
        try {
          rs->Open(T(text), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
          (void)rs->RecordCount();
        } catch (const rt::Error&) {
          // Refused or failed: what counts is what is left.
        }
        try {
          (void)conn->ResultColumns(T(text));
        } catch (const rt::Error&) {
        }
        EXPECT_EQ(Take(), before);
        EXPECT_FALSE(fs::exists(o));
        EXPECT_FALSE(fs::exists(fs::path(dataDir) / "pik-copied"));
        // The session still reads only, and reads.
        ASSERT_TRUE(conn->IsOpen());
        auto check = data.CreateRecordset();
        check->Open(
            u"SELECT current_setting('transaction_read_only'), current_setting('default_transaction_read_only')",
            conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
        EXPECT_EQ(check->GetFields().Item(0).Value(), u"on");
        EXPECT_EQ(check->GetFields().Item(1).Value(), u"on");
      }
  }
  // Outside the binding the test role does write: the texts above were
  // refused by it, not by the grants.
  ExecOn(TestConninfo(*server), "DELETE FROM pg_guard WHERE x = 3");
  EXPECT_EQ(Take().guard, "1,2");
}

}  // namespace
}  // namespace pik_test
