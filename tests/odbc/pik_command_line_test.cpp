// What other users see of a running pik's command line: a password given
// with --pg or --odbc is blanked in /proc/PID/cmdline (and so in ps) before
// pik connects, and the rest of the command line stays as it was given.
// pik is caught while its connect stalls on a server that never answers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/odbc/silent_server.h"

extern char** environ;

namespace pik_test {
namespace {

// A connect that reaches the silent server does so within this; a bound.
constexpr auto kConnectBound = std::chrono::milliseconds(20000);

// pik started with `args`, without a terminal, ended and reaped when this
// goes.
class RunningPik {
 public:
  explicit RunningPik(std::vector<std::string> args) {
    args.insert(args.begin(), PIK_BIN);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    if (posix_spawn(&pid_, PIK_BIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningPik() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  RunningPik(const RunningPik&) = delete;
  RunningPik& operator=(const RunningPik&) = delete;
  pid_t Pid() const { return pid_; }

  // The command line as /proc shows it to anyone, its arguments after the
  // program's name.
  std::vector<std::string> ShownArguments() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> args;
    std::string arg;
    for (std::istringstream s(text.str()); std::getline(s, arg, '\0');) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    return args;
  }

 private:
  pid_t pid_ = 0;
};

TEST(PikCommandLine, PasswordsAreBlankedBeforeTheConnect) {
  SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  const std::string port = std::to_string(silent.Port());
  const std::string odbc = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port + ";Uid=u;";
  struct Case {
    const char* name;
    std::vector<std::string> given, shown;
  } cases[] = {
      {"--pg key=value",
       {"--pg", "host=127.0.0.1 port=" + port + " user=u password=Pg-S3cret dbname=d", "--sql", "SELECT 1"},
       {"--pg", "host=127.0.0.1 port=" + port + " user=u password=xxxxxxxxx dbname=d", "--sql", "SELECT 1"}},
      {"--pg= key=value quoted",
       {"--pg=host=127.0.0.1 port=" + port + " password='it\\'s S3cret'", "--sql", "SELECT 1"},
       {"--pg=host=127.0.0.1 port=" + port + " password=xxxxxxxxxxxxxx", "--sql", "SELECT 1"}},
      {"--pg URI, percent-encoded",
       {"--pg", "postgresql://u:S3cret%40pw@127.0.0.1:" + port + "/d", "--sql", "SELECT 1"},
       {"--pg", "postgresql://u:xxxxxxxxxxx@127.0.0.1:" + port + "/d", "--sql", "SELECT 1"}},
      {"--pg URI, password parameter",
       {"--pg", "postgresql://127.0.0.1:" + port + "/d?user=u&password=S3cret-q", "--sql", "SELECT 1"},
       {"--pg", "postgresql://127.0.0.1:" + port + "/d?user=u&password=xxxxxxxx", "--sql", "SELECT 1"}},
      {"--odbc",
       {"--odbc", odbc + "Pwd=Odbc-S3cret", "--sql", "SELECT 1"},
       {"--odbc", odbc + "Pwd=xxxxxxxxxxx", "--sql", "SELECT 1"}},
      {"--odbc= braced",
       {"--odbc=" + odbc + "PWD={a;S3cret}}b}", "--sql", "SELECT 1"},
       {"--odbc=" + odbc + "PWD=xxxxxxxxxxxxx", "--sql", "SELECT 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningPik pik(c.given);
    ASSERT_GT(pik.Pid(), 0);
    // Connecting: the arguments have been read.
    ASSERT_TRUE(silent.AwaitConnection(kConnectBound)) << "pik never connected";
    const std::vector<std::string> shown = pik.ShownArguments();
    EXPECT_EQ(shown, c.shown);
    for (const std::string& arg : shown) EXPECT_EQ(arg.find("S3cret"), std::string::npos) << arg;
  }
}

}  // namespace
}  // namespace pik_test
