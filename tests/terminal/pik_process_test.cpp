// pik as a process, outside its dialog: what it holds in memory stays
// there (no core file, /proc/PID/environ closed to other processes of the
// same user), and the signals that end it end it with 128 + the signal's
// number as a normal exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/pik_fixture.h"

extern char** environ;

namespace pik_term {
namespace {

constexpr char kSecretVariable[] = "PIK_TEST_SECRET=Pwd=environment-secret-4711";
constexpr auto kStartWait = std::chrono::milliseconds(300);

// Under root the test's processes run as this user: root may read any
// process's memory, so only an ordinary user shows what others can read.
constexpr uid_t kUnprivileged = 65534;

// Drops to an ordinary user in a child, before anything else, when the
// test runs as root.
bool BecomeTestUser() {
  if (geteuid() != 0) return true;
  return setgid(kUnprivileged) == 0 && setuid(kUnprivileged) == 0;
}

// A program that waits on a pipe of the test's for its standard input, in
// a folder of its own as its working folder, with no limit on core files,
// run as an ordinary user.
class Waiting {
 public:
  explicit Waiting(std::vector<std::string> argv) {
    char tmpl[] = "/tmp/pikproc.XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (geteuid() == 0 && chown(dir_.c_str(), kUnprivileged, kUnprivileged) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    input_ = fds[1];
    std::vector<char*> args, env;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    std::string secret = kSecretVariable;
    env.push_back(secret.data());
    env.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      const int null = open("/dev/null", O_WRONLY);
      if (setsid() < 0 || dup2(fds[0], 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || close(fds[1]) != 0 ||
          chdir(dir_.c_str()) != 0 || !BecomeTestUser() || setrlimit(RLIMIT_CORE, &unlimited) != 0)
        _exit(kCannotStart);
      execve(args[0], args.data(), env.data());
      _exit(kCannotStart);
    }
    close(fds[0]);
    std::this_thread::sleep_for(kStartWait);
  }
  ~Waiting() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether it still waits, started as it should.
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  int End(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }
  bool LeftACoreFile() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind("core", 0) == 0) return true;
    return false;
  }
  // Whether another process of the same user can read what it holds.
  bool Readable(const char* what) const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/" + what;
    const pid_t reader = fork();
    if (reader == 0) {
      if (!BecomeTestUser()) _exit(kCannotStart);
      const int fd = open(path.c_str(), O_RDONLY);
      char buf[1];
      _exit(fd >= 0 && read(fd, buf, sizeof buf) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static constexpr int kCannotStart = 127;
  std::string dir_;
  int input_ = -1;
  pid_t pid_ = 0;
  bool ended_ = false;
};

std::vector<std::string> PikReadingStdin() { return Pik({"--tsv", "-"}); }

TEST(Process, HoldsItsMemoryAndEnvironmentBack) {
  // The same program run the same way, without pik's care: readable.
  Waiting plain({"/bin/cat"});
  ASSERT_TRUE(plain.Running());
  EXPECT_TRUE(plain.Readable("environ"));
  Waiting pik(PikReadingStdin());
  ASSERT_TRUE(pik.Running());
  EXPECT_FALSE(pik.Readable("environ"));
}

TEST(Process, AbortLeavesNoCoreFile) {
  Waiting plain({"/bin/cat"});
  ASSERT_TRUE(plain.Running());
  const int plainStatus = plain.End(SIGABRT);
  Waiting pik(PikReadingStdin());
  ASSERT_TRUE(pik.Running());
  const int status = pik.End(SIGABRT);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_FALSE(pik.LeftACoreFile());
  // Whether the machine writes core files at all: otherwise the above
  // shows nothing.
  if (!WCOREDUMP(plainStatus)) GTEST_SKIP() << "this machine writes no core files (core_pattern)";
}

TEST(Process, SignalsThatEndItAreANormalExitWith128PlusTheSignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Waiting pik(PikReadingStdin());
    ASSERT_TRUE(pik.Running());
    const int status = pik.End(signal);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << strsignal(signal);
  }
}

}  // namespace
}  // namespace pik_term
