// What the driver says beside a statement that ran reaches the
// connection's notice sink, one notice each, as the libpq binding hears
// them; the PostgreSQL driver's joined records are split again; and a
// warning from the read-only guard still refuses the statement.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/odbc/driver_notices.h"
#include "platform/odbc/odbc_data.h"
#include "tests/fixture.h"
#include "testenv/odbc_test_env.h"

namespace pik_test {
namespace {

using platform::ServerNotice;

struct Heard {
  std::string severity, state, message, detail;
  bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.severity << " [" << h.state << "] " << ::testing::PrintToString(h.message) << " / "
      << ::testing::PrintToString(h.detail);
}
Heard HeardOf(const ServerNotice& n) { return {n.severity, n.sqlState, n.message, n.detail}; }

TEST(DriverNotices, ARecordSplitsWhereANoticeOfAServerSeverityBegins) {
  const struct {
    const char* name;
    std::string text;
    std::vector<Heard> want;
  } cases[] = {
      {"one", "NOTICE: hello", {{"NOTICE", "01000", "hello", ""}}},
      {"joined, with a detail",
       "NOTICE: a;WARNING: b\nDETAIL: c;INFO: d",
       {{"NOTICE", "01000", "a", ""}, {"WARNING", "01000", "b", "c"}, {"INFO", "01000", "d", ""}}},
      {"a ; of the message's own",
       "NOTICE: x; y;NOTICE x;DEBUG: z",
       {{"NOTICE", "01000", "x; y;NOTICE x", ""}, {"DEBUG", "01000", "z", ""}}},
      {"empty messages", "LOG: ;LOG: ", {{"LOG", "01000", "", ""}, {"LOG", "01000", "", ""}}},
      {"another form: one notice, no severity",
       "[Driver] Changed database context; NOTICE: x",
       {{"", "01000", "[Driver] Changed database context; NOTICE: x", ""}}},
      {"a severity without its blank", "NOTICE:x", {{"", "01000", "NOTICE:x", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Heard> got;
    for (const ServerNotice& n : odbc::NoticesOfRecord("01000", c.text)) got.push_back(HeardOf(n));
    EXPECT_EQ(got, c.want);
  }
}

class OdbcNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
  }
  odbc::ConnectOptions Listening() {
    odbc::ConnectOptions options;
    options.notices = [this](const ServerNotice& n) {
      std::lock_guard<std::mutex> lock(mutex);
      heard.push_back(HeardOf(n));
    };
    return options;
  }
  std::int32_t Read(const std::shared_ptr<odbc::Connection>& conn, const std::string& sql, std::int32_t limit) {
    conn->SetRowLimit(limit);
    auto rs = data.CreateRecordset();
    rs->Open(T(sql), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return rs->RecordCount();
  }

  std::optional<PgServer> server;
  odbc::DataAccess data;
  std::mutex mutex;
  std::vector<Heard> heard;
};

TEST_F(OdbcNotices, EveryNoticeOfTheServerReachesTheSinkOnItsOwn) {
  // tests/odbc/pg_data.sql's pik_notices(2), as the libpq binding hears it;
  // the state is the driver's.
  const std::vector<Heard> two = {{"NOTICE", "", "note 1 \x1b]0;TITLE\x07 cr\rlf\nend", ""},
                                  {"NOTICE", "", "note 2 \x1b]0;TITLE\x07 cr\rlf\nend", ""},
                                  {"WARNING", "", "warned \x1b[2J", "the\ndetail"}};
  auto conn = odbc::Connection::Open(PgConnectionString(*server), Listening());
  ASSERT_TRUE(conn->IsReadOnly());
  // The long text is longer than the size the driver gives its column: the
  // fetch says that it was cut (01004), which is the binding's to mend.
  for (std::int32_t limit : {0, 10}) {
    SCOPED_TRACE(limit);
    heard.clear();
    EXPECT_EQ(Read(conn, "SELECT pik_notices(2), repeat('y', 3000)::varchar AS long", limit), 1);
    for (Heard& h : heard) {
      EXPECT_TRUE(h.state == "01000" || h.state == "00000") << h.state;
      h.state.clear();
    }
    EXPECT_EQ(heard, two);
  }
}

TEST_F(OdbcNotices, AWarningFromTheReadOnlyGuardIsNoSuccess) {
  // Debug messages for the client: the guard's statement, the first of its
  // transaction, comes back with one (SQL_SUCCESS_WITH_INFO), as it would
  // with a warning.
  const std::string cs = PgConnectionString(*server, "pqopt={options='-c client_min_messages=debug5'}");
  // The connect's own statements run in such transactions too: it fails.
  std::string refused;
  try {
    odbc::Connection::Open(cs, Listening());
  } catch (const rt::Error& e) {
    refused = U(e.Description());
  }
  EXPECT_NE(refused.find("The transaction could not be made read-only"), std::string::npos) << refused;
  EXPECT_NE(refused.find("DEBUG"), std::string::npos) << refused;
}

}  // namespace
}  // namespace pik_test
