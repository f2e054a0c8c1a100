// Peak memory of the pik command on one long value, as a ratio to the
// value's bytes (target <= 3x): a bytea and a text from PostgreSQL through
// libpq, the same bytea through ODBC, and a SQLite blob; each chosen by
// --select-1 in the default line, --json and (the bytea) --raw, and by the
// dialog on a terminal. Each value is made by the query itself, so that no
// table is needed. The peak is the child's maximum resident set
// (wait4's ru_maxrss). The PostgreSQL cases need the server's environment
// (tests/odbc/pg_server.sh writes it) and say so without it.
// PIK_BENCH_PIK names another pik to measure (an earlier build, say).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/sqlite/sqlite_data.h"
#include "testenv/pg_test_env.h"

extern char** environ;

namespace {

// One value of 500 MB: the bytea and the blob of this many bytes, the text
// of as many characters.
constexpr long long kValueBytes = 500LL * 1000 * 1000;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr double kKiBPerMiB = 1024;
constexpr char kPeak[] = "peak_MiB";

std::string Number() { return std::to_string(kValueBytes); }
std::string ByteaQuery() { return "SELECT decode(repeat('ab', " + Number() + "), 'hex') AS v"; }
std::string TextQuery() { return "SELECT repeat('x', " + Number() + ") AS v"; }
std::string BlobQuery() { return "SELECT zeroblob(" + Number() + ") AS v"; }

// An empty database file for the SQLite cases.
const std::string& SqliteFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/pikbigvalue.XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = dir + "/empty.db";
    sqlite::Connection::OpenFile(file, false)->Execute("CREATE TABLE t (x)");
    return file;
  }();
  return path;
}

// The environment of the child: PIK_PG and PIK_ODBC for the server, so
// that no password is on a command line.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  if (const std::optional<pik_test::PgServer> s = pik_test::TestServer()) {
    env.push_back("PIK_PG=" + pik_test::TestConninfo(*s));
    env.push_back("PIK_ODBC=" + pik_test::PgConnectionString(*s));
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string Pik() {
  const char* other = std::getenv("PIK_BENCH_PIK");
  return other != nullptr && *other != '\0' ? other : PIK_BIN;
}

struct Peak {
  bool ok = false;
  double mib = 0;
};

// Runs pik with `args` to its end, its output to /dev/null.
Peak RunToEnd(std::vector<std::string> args) {
  args.insert(args.begin(), Pik());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Peak p;
  if (rc != 0) return p;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return p;
  p.mib = static_cast<double>(usage.ru_maxrss) / kKiBPerMiB;
  p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return p;
}

// The dialog on a terminal of its own: once its screen has settled, Enter
// picks the one row, printed to /dev/null.
constexpr auto kQuiet = std::chrono::seconds(2);
constexpr auto kLimit = std::chrono::minutes(5);
constexpr int kCols = 80, kRows = 24;

Peak RunDialog(std::vector<std::string> args) {
  args.insert(args.begin(), Pik());
  std::vector<std::string> env = ChildEnvironment();
  env.emplace_back("TERM=xterm");
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  winsize ws{};
  ws.ws_col = kCols;
  ws.ws_row = kRows;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  Peak p;
  if (pid < 0) return p;
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    if (out < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  bool drawn = false, sent = false;
  char buf[65536];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    constexpr int kPollMs = 100;
    if (poll(&fd, 1, kPollMs) > 0) {
      if (read(master, buf, sizeof buf) <= 0) break;  // the terminal's last user is gone
      drawn = true;
      last = std::chrono::steady_clock::now();
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn && !sent && now - last >= kQuiet) sent = write(master, "\r", 1) == 1;
    if (now - start > kLimit) kill(pid, SIGTERM);
  }
  int status = 0;
  rusage usage{};
  const bool waited = wait4(pid, &status, 0, &usage) == pid;
  close(master);
  p.mib = static_cast<double>(usage.ru_maxrss) / kKiBPerMiB;
  p.ok = waited && sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return p;
}

enum class Route { kPg, kOdbc, kSqlite };
enum class Mode { kLine, kJson, kRaw, kDialog };

void Measure(benchmark::State& state, Route route, const std::string& query, Mode mode) {
  if (route != Route::kSqlite && !pik_test::TestServer()) {
    state.SkipWithError(pik_test::kNoServer);
    return;
  }
  std::vector<std::string> args = route == Route::kPg     ? std::vector<std::string>{"--pg-env"}
                                  : route == Route::kOdbc ? std::vector<std::string>{"--odbc-env"}
                                                          : std::vector<std::string>{"--db", SqliteFile()};
  args.insert(args.end(), {"--sql", query});
  if (mode == Mode::kJson) args.emplace_back("--json");
  if (mode == Mode::kRaw) args.emplace_back("--raw");
  if (mode != Mode::kDialog) args.emplace_back("--select-1");
  double peak = 0;
  for (auto _ : state) {
    const Peak p = mode == Mode::kDialog ? RunDialog(args) : RunToEnd(args);
    if (!p.ok) {
      state.SkipWithError("pik failed");
      return;
    }
    peak = std::max(peak, p.mib);
  }
  state.counters[kPeak] = peak;
}

// The value's own size, the figure the others are divided by.
void BM_ValueBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kValueBytes);
  state.counters[kPeak] = static_cast<double>(kValueBytes) / kBytesPerMiB;
}
BENCHMARK(BM_ValueBytes)->Iterations(1);

#define PIK_BIG_VALUE(name, route, query, mode)                                \
  void name(benchmark::State& state) { Measure(state, route, query(), mode); } \
  BENCHMARK(name)->Iterations(1)->Unit(benchmark::kSecond)

PIK_BIG_VALUE(BM_PgByteaLine, Route::kPg, ByteaQuery, Mode::kLine);
PIK_BIG_VALUE(BM_PgByteaJson, Route::kPg, ByteaQuery, Mode::kJson);
PIK_BIG_VALUE(BM_PgByteaRaw, Route::kPg, ByteaQuery, Mode::kRaw);
PIK_BIG_VALUE(BM_PgByteaDialog, Route::kPg, ByteaQuery, Mode::kDialog);
PIK_BIG_VALUE(BM_PgTextLine, Route::kPg, TextQuery, Mode::kLine);
PIK_BIG_VALUE(BM_PgTextJson, Route::kPg, TextQuery, Mode::kJson);
PIK_BIG_VALUE(BM_PgTextDialog, Route::kPg, TextQuery, Mode::kDialog);
PIK_BIG_VALUE(BM_OdbcByteaLine, Route::kOdbc, ByteaQuery, Mode::kLine);
PIK_BIG_VALUE(BM_OdbcTextLine, Route::kOdbc, TextQuery, Mode::kLine);
PIK_BIG_VALUE(BM_SqliteBlobLine, Route::kSqlite, BlobQuery, Mode::kLine);
PIK_BIG_VALUE(BM_SqliteBlobJson, Route::kSqlite, BlobQuery, Mode::kJson);
PIK_BIG_VALUE(BM_SqliteBlobDialog, Route::kSqlite, BlobQuery, Mode::kDialog);

pik_bench::Ratio PeakRatio(const std::string& name, const std::string& label) {
  return {name, "BM_ValueBytes", label + ", peak memory / the value's bytes (target <= 3x)", kPeak};
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = pik_bench::RunWithRatio(
      argc, argv,
      pik_bench::RatioReporter({PeakRatio("BM_PgByteaLine", "500 MB bytea, libpq, --select-1"),
                                PeakRatio("BM_PgByteaJson", "500 MB bytea, libpq, --select-1 --json"),
                                PeakRatio("BM_PgByteaRaw", "500 MB bytea, libpq, --select-1 --raw"),
                                PeakRatio("BM_PgByteaDialog", "500 MB bytea, libpq, the dialog"),
                                PeakRatio("BM_PgTextLine", "500 MB text, libpq, --select-1"),
                                PeakRatio("BM_PgTextJson", "500 MB text, libpq, --select-1 --json"),
                                PeakRatio("BM_PgTextDialog", "500 MB text, libpq, the dialog"),
                                PeakRatio("BM_OdbcByteaLine", "500 MB bytea, ODBC, --select-1"),
                                PeakRatio("BM_OdbcTextLine", "500 MB text, ODBC, --select-1"),
                                PeakRatio("BM_SqliteBlobLine", "500 MB SQLite blob, --select-1"),
                                PeakRatio("BM_SqliteBlobJson", "500 MB SQLite blob, --select-1 --json"),
                                PeakRatio("BM_SqliteBlobDialog", "500 MB SQLite blob, the dialog")}));
  std::filesystem::remove_all(std::filesystem::path(SqliteFile()).parent_path());
  return rc;
}
