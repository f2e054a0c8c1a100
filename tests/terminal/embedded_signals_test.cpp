// A program that embeds the terminal host and has signal handlers, an
// atexit hook and a destructor of its own (examples/terminal_signals), in
// a real terminal: its signals stay its own, the pick ends as a cancel
// that says which signal ended it, the terminal is given back, and the
// program ends as it chooses to, its hooks run.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/pik_fixture.h"

namespace pik_term {
namespace {

constexpr char kQuery[] = "SELECT code, name FROM fruit ORDER BY code";
constexpr char kTitle[] = "Pick a row";
constexpr int kToldToEnd = 4;
constexpr int kCancelled = 1;

class Embedded {
 public:
  explicit Embedded(const std::string& name, bool takeOver)
      : marks_(DbDir() + "/marks-" + name), t_(Args(takeOver)) {}

  Terminal& T() { return t_; }
  // To the program alone: never kill(0), which is the whole group's.
  void Send(int signal) const {
    const pid_t pid = PikPid(t_);
    ASSERT_GT(pid, 0) << "the program is not running";
    ASSERT_EQ(kill(pid, signal), 0);
  }
  std::string Marks() const {
    std::ifstream in(marks_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits, a bounded time, until the marks hold `text`.
  std::string WaitForMarks(const std::string& text) const {
    constexpr auto kBound = std::chrono::seconds(10);
    const auto until = std::chrono::steady_clock::now() + kBound;
    std::string m = Marks();
    while (m.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      m = Marks();
    }
    return m;
  }

 private:
  std::vector<std::string> Args(bool takeOver) {
    std::remove(marks_.c_str());
    std::vector<std::string> a = {PIK_SIGNALS_EXAMPLE, DbPath(), kQuery, marks_};
    if (takeOver) a.emplace_back("host");
    return a;
  }
  std::string marks_;
  Terminal t_;
};

TEST(EmbeddedSignals, TakenOverEachEndsThePickThenGoesToTheProgramsHandler) {
  Embedded e("taken", true);
  Shown(e.T(), "Clementine");
  ASSERT_NO_FATAL_FAILURE(e.Send(SIGUSR1));
  // The program shows the pick again on its SIGUSR1.
  EXPECT_NE(e.WaitForMarks("signal=10").find("handler: SIGUSR1\npick: cancel=yes signal=10\n"), std::string::npos)
      << e.Marks();
  Shown(e.T(), "Clementine");
  ASSERT_NO_FATAL_FAILURE(e.Send(SIGTERM));
  const Result r = e.T().Wait();
  EXPECT_EQ(r.status, kToldToEnd) << r.err;
  EXPECT_EQ(e.Marks(),
            "handler: SIGUSR1\npick: cancel=yes signal=10\n"
            "handler: SIGTERM\npick: cancel=yes signal=15\n"
            "destructor\natexit\n");
  ExpectRestored(e.T(), kTitle);
}

TEST(EmbeddedSignals, LeftToTheProgramItsHandlersRunAndThePickGoesOn) {
  Embedded e("own", false);
  Shown(e.T(), "Clementine");
  ASSERT_NO_FATAL_FAILURE(e.Send(SIGUSR1));
  e.WaitForMarks("SIGUSR1");
  ASSERT_NO_FATAL_FAILURE(e.Send(SIGTERM));
  e.WaitForMarks("SIGTERM");
  // Still up, on the whole screen, and still read.
  EXPECT_EQ(e.T().Format("#{alternate_on}"), "1");
  e.T().Keys({"End"});
  Shown(e.T(), "Date");
  e.T().Keys({"Escape"});
  const Result r = e.T().Wait();
  EXPECT_EQ(r.status, kToldToEnd) << r.err;
  EXPECT_EQ(e.Marks(), "handler: SIGUSR1\nhandler: SIGTERM\npick: cancel=yes signal=0\ndestructor\natexit\n");
  ExpectRestored(e.T(), kTitle);
}

// Ctrl+C is a key to the dialog in either mode: a cancel, told as SIGINT.
TEST(EmbeddedSignals, CtrlCCancelsThePickAsSigint) {
  for (const bool takeOver : {false, true}) {
    SCOPED_TRACE(takeOver);
    Embedded e(takeOver ? "ctrlc-taken" : "ctrlc-own", takeOver);
    Shown(e.T(), "Clementine");
    e.T().Keys({"C-c"});
    const Result r = e.T().Wait();
    EXPECT_EQ(r.status, kCancelled) << r.err;
    EXPECT_EQ(e.Marks(), "pick: cancel=yes signal=2\ndestructor\natexit\n");
    ExpectRestored(e.T(), kTitle);
  }
}

// A signal the program left to its default acts as the default does, the
// terminal given back first.
TEST(EmbeddedSignals, ADefaultActionEndsTheProgramWithTheTerminalBack) {
  Embedded e("default", false);
  Shown(e.T(), "Clementine");
  ASSERT_NO_FATAL_FAILURE(e.Send(SIGHUP));
  const Result r = e.T().Wait();
  EXPECT_EQ(r.status, 128 + SIGHUP) << r.err;
  EXPECT_EQ(e.Marks(), "");
  ExpectRestored(e.T(), kTitle);
}

}  // namespace
}  // namespace pik_term
