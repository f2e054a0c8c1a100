// `pik --pg` as a user runs it, without a terminal: --select-1 prints the
// one row, so that no dialog is needed. The connection text on the command
// line, in a file and in the environment; parameters with quotes and
// Unicode; the messages of a refused connection.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testenv/pg_test_env.h"

// Starts the built pik program as a child process against the test server and compares its exit
// status, standard output and standard error with what a user should see. Each test puts together
// an argument list, with environment entries where a case needs them, passes them to RunPik and
// checks the Ran that comes back. The fixture finds the server and writes a connection file before
// each test, then removes it. Temporary file names carry the process id, so test processes running
// side by side do not overwrite each other's files.
extern char** environ;

namespace pik_test {
namespace {

namespace fs = std::filesystem;

// A status of -1 means that the child could not be started, could not be waited for, or was ended
// by a signal. No exit code is negative, so such a run cannot match an expected status.
struct Ran {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps the bytes as pik wrote them. A file that cannot be opened reads as an empty
// string, so empty output alone does not show that pik ran; the status does.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// pik with `args`, standard output and error caught in files; `env` added
// to the environment.
Ran RunPik(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  // Every call in this process uses the same two names. That works because a call waits for its
  // child, reads both files and removes them before it returns.
  const std::string base = (fs::temp_directory_path() / ("pik-pg-run-" + std::to_string(getpid()))).string();
  const std::string out = base + ".out", err = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading standard input gives end of file at once, so the child cannot wait for somebody to
  // type.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all{PIK_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, so that vector must not grow or change from here
  // until the spawn. The same holds for envText below.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The test's entries stand ahead of the inherited ones. If a name such as PGHOST occurs in both,
  // both are passed on, and a lookup that scans from the front finds the test's value.
  std::vector<std::string> envText(env);
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  Ran r;
  pid_t pid = 0;
  // posix_spawn returns an error number, not -1, so 0 is the only success. PIK_BIN is taken as a
  // path; PATH is not searched.
  if (posix_spawn(&pid, PIK_BIN, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Slurp(out);
  r.err = Slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

class PikPg : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
    file = (fs::temp_directory_path() / ("pik-pg-conn-" + std::to_string(getpid()))).string();
    // The unnamed stream closes at the end of this statement, so the text is on file before any
    // child reads it. The mode is narrowed afterwards because pik refuses a file with a password
    // that others can access.
    std::ofstream(file) << TestConninfo(*server) << "\n";
    chmod(file.c_str(), S_IRUSR | S_IWUSR);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp ended early. The name is still empty then, and
    // there is nothing to remove.
    if (!file.empty()) fs::remove(file);
  }
  std::optional<PgServer> server;
  std::string file;
};

TEST_F(PikPg, ParametersWithQuotesAndUnicodeComeBackAsGiven) {
  const std::string quoted = "O'Brien \"x\"; DROP TABLE items; --";
  // Seven characters in twelve bytes of UTF-8: the two umlaut-range letters take two bytes each
  // and the emoji four. The query's length(:u) must therefore give 7; a 12 would mean that bytes
  // were counted.
  const std::string unicode = "Gr\u00FC\u00DFe \U0001F600";
  const std::vector<std::string> query = {"--sql",      "SELECT :q::text AS q, :u::text AS u, length(:u)",
                                          "--param",    "q=" + quoted,
                                          "--param",    "u=" + unicode,
                                          "--select-1", "--json"};
  struct Via {
    const char* name;
    std::vector<std::string> args, env;
  } vias[] = {
      {"--pg CONNINFO", {"--pg", TestConninfo(*server)}, {}},
      {"--pg=CONNINFO", {"--pg=" + TestConninfo(*server)}, {}},
      {"--pg-file", {"--pg-file", file}, {}},
      {"--pg-env", {"--pg-env"}, {"PIK_PG=" + TestConninfo(*server)}},
      {"--pg alone: libpq's variables",
       {"--pg"},
       {"PGHOST=" + server->host, "PGPORT=" + server->port, "PGDATABASE=" + server->database,
        "PGUSER=" + server->user, "PGPASSWORD=" + server->password}},
  };
  for (const Via& v : vias) {
    SCOPED_TRACE(v.name);
    std::vector<std::string> args = v.args;
    // The query's options follow the connection's, so in the last case --pg stands right before
    // --sql. That case passes only if pik does not take "--sql" for the connection text.
    args.insert(args.end(), query.begin(), query.end());
    const Ran r = RunPik(args, v.env);
    EXPECT_EQ(r.status, 0) << r.err;
    // The row is one JSON array in which the length is a text too, "7". Double quotes come back
    // escaped, while the Unicode text is written as it is.
    EXPECT_EQ(r.out, "[\"O'Brien \\\"x\\\"; DROP TABLE items; --\",\"" + unicode + "\",\"7\"]\n");
    EXPECT_EQ(r.err, "");
  }
  // The items are still there.
  const Ran r = RunPik({"--pg", TestConninfo(*server), "--sql", "SELECT count(*) FROM items", "--select-1"});
  EXPECT_EQ(r.out, "3\n");
}

TEST_F(PikPg, RefusalsAreOneLineWithoutThePassword) {
  const std::string secret = "Wr0ng-Sekr3t";
  // `said` is the beginning of the message, not all of it, since the rest may be the server's own
  // wording. The superuser is tried twice because taking on a lesser role at login must not hide
  // what the login itself may do.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"a wrong password",
       {"--pg", PgConninfo(*server, server->user, secret), "--sql", "SELECT 1"},
       "pik: cannot connect: 08001: "},
      {"the superuser",
       {"--pg", AdminConninfo(*server), "--sql", "SELECT 1"},
       "pik: cannot connect: the server role can act outside the database (superuser"},
      {"the superuser given the SELECT-only role at login",
       {"--pg", AdminConninfo(*server) + " options='-c role=" + server->user + "'", "--sql", "SELECT 1"},
       "pik: cannot connect: the server role can act outside the database (superuser"},
      {"a statement that writes",
       {"--pg", TestConninfo(*server), "--sql", "DELETE FROM scratch"},
       "pik: 42601: only a query that gives rows can be read"},
      {"a parameter the query lacks",
       {"--pg", TestConninfo(*server), "--sql", "SELECT 1", "--param", "x=1"},
       "pik: "},
      {"an unset environment", {"--pg-env", "--sql", "SELECT 1"}, "pik: --pg-env: PIK_PG is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r = RunPik(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    // An empty text is found in every string, so this check needs a server whose admin password is
    // not empty.
    EXPECT_EQ(r.err.find(server->adminPassword), std::string::npos) << r.err;
  }
  // Let through when asked.
  const Ran allowed =
      RunPik({"--pg", AdminConninfo(*server), "--allow-server-roles", "--sql", "SELECT 1", "--select-1"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.out, "1\n");
}

// A connection file that holds a password is used only when nobody but
// its owner has any access to it, as libpq treats a password file; the
// refusal names the file and says how to mend it, without the password.
TEST_F(PikPg, AConnectionFileWithAPasswordIsRefusedWhenOthersHaveAccess) {
  struct Kind {
    const char* option;
    std::string text;
  } kinds[] = {{"--pg-file", TestConninfo(*server)}, {"--odbc-file", PgConnectionString(*server)}};
  // A file is used when the mode has no bit in 077: 0700 & 077 is 0, but 0601 & 077 is 1, so even
  // a lone execute bit for others leads to a refusal. The owner's own bits may vary, as 0400 and
  // 0700 show.
  struct Mode {
    mode_t mode;
    bool used;
  } modes[] = {{0600, true},  {0400, true},  {0700, true},  {0644, false}, {0640, false},
               {0604, false}, {0620, false}, {0602, false}, {0610, false}, {0601, false}};
  for (const Kind& k : kinds) {
    for (const Mode& m : modes) {
      std::ostringstream trace;
      // Octal makes a failure name the mode as written in the table, 640 rather than 416.
      trace << k.option << " mode " << std::oct << m.mode;
      SCOPED_TRACE(trace.str());
      fs::remove(file);  // a mode of the last case may not let it be written
      { std::ofstream(file) << k.text << "\n"; }
      // The mode a new file gets is cut down by the umask; chmod sets exactly the bits of the
      // case.
      ASSERT_EQ(chmod(file.c_str(), m.mode), 0);
      const Ran r = RunPik({k.option, file, "--sql", "SELECT 1", "--select-1"});
      if (m.used) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1\n");
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("pik: the connection file " + file + " holds a password", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("chmod 600 " + file), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(server->password), std::string::npos) << r.err;
      }
    }
  }
  // Without a password, the file's mode is the owner's business.
  fs::remove(file);
  std::ofstream(file) << "host=" << server->host << " port=" << server->port << " dbname=" << server->database
                      << "\n";
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // The file names only host, port and database; libpq takes the missing user and password from
  // these variables.
  const Ran r = RunPik({"--pg-file", file, "--sql", "SELECT 1", "--select-1"},
                       {"PGUSER=" + server->user, "PGPASSWORD=" + server->password});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
}

}  // namespace
}  // namespace pik_test
