// What the server says beside a result reaches the connection's notice
// sink, as the server sent it, on every way a result is read (the cut's
// single statement, the cursor's first block and a later one), and never
// standard error, with a sink or without.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/common/server_notice.h"
#include "platform/postgres/pg_data.h"
#include "tests/fixture.h"
#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

using platform::ServerNotice;

// tests/odbc/pg_data.sql's pik_notices(2): what each notice holds.
const std::string kNote1 = "note 1 \x1b]0;TITLE\x07 cr\rlf\nend";
const std::string kNote2 = "note 2 \x1b]0;TITLE\x07 cr\rlf\nend";
const std::string kWarned = "warned \x1b[2J";
const std::string kDetail = "the\ndetail";

struct Heard {
  std::string severity, state, message, detail;
  bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.severity << " [" << h.state << "] " << ::testing::PrintToString(h.message) << " / "
      << ::testing::PrintToString(h.detail);
}

class PgNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
  }
  std::shared_ptr<postgres::Connection> Connect(bool withSink) {
    postgres::ConnectOptions options;
    if (withSink)
      options.notices = [this](const ServerNotice& n) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back({n.severity, n.sqlState, n.message, n.detail});
      };
    return postgres::Connection::Open(TestConninfo(*server), options);
  }
  std::int32_t Read(const std::shared_ptr<postgres::Connection>& conn, const std::string& sql,
                    std::int32_t limit) {
    conn->SetReadOptions({limit, {}});
    auto rs = data.CreateRecordset();
    rs->Open(T(sql), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return rs->RecordCount();
  }

  std::optional<PgServer> server;
  postgres::DataAccess data;
  std::mutex mutex;
  std::vector<Heard> heard;
};

TEST_F(PgNotices, EveryNoticeReachesTheSinkAsSentAndNoneStandardError) {
  const std::vector<Heard> two = {
      {"NOTICE", "00000", kNote1, ""}, {"NOTICE", "00000", kNote2, ""}, {"WARNING", "01000", kWarned, kDetail}};
  struct Case {
    const char* name;
    std::string sql;
    std::int32_t limit;
  } cases[] = {
      {"the cut's single statement", "SELECT pik_notices(2)", 10},
      {"the cursor's first block", "SELECT pik_notices(2)", 0},
      // Blocks of 4,096 rows: this row comes with the second.
      {"a later block of the cursor", "SELECT n, pik_notices(CASE WHEN n = 5000 THEN 2 ELSE 0 END) FROM big", 0},
  };
  auto conn = Connect(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_GE(Read(conn, c.sql, c.limit), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(heard, two);
  }
}

TEST_F(PgNotices, WithoutASinkNoticesAreDroppedNotPrinted) {
  auto conn = Connect(false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Read(conn, "SELECT pik_notices(3)", 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace pik_test
