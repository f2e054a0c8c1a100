/*
 * Runs a program inside a private tmux server so that a test can type, click and read the screen
 * as a user would. The Terminal constructor writes a shell script into a temporary folder and
 * starts it in a detached session; the script leaves the program's output, exit status and line
 * settings there as files. Screen reads and input go through Tmux, which runs one tmux client per
 * call by way of Exec and throws when it fails. Nothing is pushed back to the test: WaitFor polls
 * the screen and Wait polls for the status file. RunDetached skips tmux and runs a program with no
 * terminal.
 */
#include "tests/terminal/tmux_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pik_term {

namespace {

using Clock = std::chrono::steady_clock;
// Bounds of every wait: generous for sanitizer builds on a busy machine.
constexpr auto kScreenWait = std::chrono::seconds(20);
constexpr auto kEndWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(20);

// The environment for children: no outer tmux, a UTF-8 locale.
std::vector<std::string> ChildEnv() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    // TMUX and TMUX_PANE would tie the child to a tmux that the tests themselves run in. LC_ALL is
    // dropped because the value appended below must be the only one.
    if (v.rfind("TMUX=", 0) == 0 || v.rfind("TMUX_PANE=", 0) == 0 || v.rfind("LC_ALL=", 0) == 0) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

// Runs argv to its end; stdin /dev/null; stdout and stderr collected.
int Exec(const std::vector<std::string>& argv, bool newSession, std::string* out, std::string* err) {
  int po[2], pe[2];
  if (pipe(po) != 0 || pipe(pe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, po[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pe[1], 2);
  posix_spawn_file_actions_addclose(&fa, po[0]);
  posix_spawn_file_actions_addclose(&fa, pe[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session has no controlling terminal, so a program started this way cannot open /dev/tty.
  if (newSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  std::vector<std::string> envStore = ChildEnv();
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(po[1]);
  close(pe[1]);
  if (rc != 0) {
    close(po[0]);
    close(pe[0]);
    throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
  }
  // Read until the child has ended, not until the pipes close: a tmux
  // server that the child starts keeps them open for its whole life.
  std::string o, e;
  pollfd fds[2] = {{po[0], POLLIN, 0}, {pe[0], POLLIN, 0}};
  int status = 0;
  bool ended = false;
  for (;;) {
    // While the child runs, the 10 ms timeout lets waitpid be tried even if no output comes. After
    // its end the timeout is 0, so only what already lies in the pipes is collected.
    int ready = poll(fds, 2, ended ? 0 : 10);
    if (ready < 0 && errno != EINTR) break;
    bool got = false;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? o : e).append(buf, static_cast<std::size_t>(n));
        got = true;
      }
    }
    // The end is noticed after the read of a pass, so at least one more pass follows it and picks
    // up output written just before the exit.
    if (ended && !got) break;
    if (!ended) {
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) ended = true;
    }
  }
  close(po[0]);
  close(pe[0]);
  if (out) *out = o;
  if (err) *err = e;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Same convention as a shell: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Inside single quotes sh treats only the quote itself as special, so it is closed, escaped and
// reopened: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Hex(const std::string& bytes) {
  std::string h;
  char buf[4];
  // Taken as unsigned, a byte from 0x80 up prints as two digits instead of being sign-extended:
  // "\x1b[" gives "1b 5b ".
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    h += buf;
    h += ' ';
  }
  return h;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

Result RunDetached(const std::vector<std::string>& argv) {
  Result r;
  r.status = Exec(argv, true, &r.out, &r.err);
  return r;
}

Terminal::Terminal(const std::vector<std::string>& pikArgs, int cols, int rows, bool jobControl) {
  char tmpl[] = "/tmp/pikterm.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  // A socket in the test's own folder means a server of its own, so parallel tests and the user's
  // sessions stay apart.
  socket_ = dir_ + "/tmux.sock";
  std::string cmd;
  for (const std::string& a : pikArgs) cmd += Quote(a) + " ";
  const std::string d = Quote(dir_);
  std::ofstream script(dir_ + "/run.sh");
  // Ctrl+C is for pik: the script lives on to note how pik ended.
  if (jobControl) script << "set -m\n";
  // The trap runs a command instead of ignoring INT, because an ignored signal would stay ignored
  // in pik, while a caught one goes back to its default there. Status 148 is 128 + 20 (SIGTSTP on
  // Linux): the loop then waits for a line and resumes pik with fg, which needs "set -m". rc
  // appears by a rename after the other files are written, so whoever sees it finds them complete.
  // The final sleep keeps the pane alive for looks at the restored screen.
  script << "trap 'true' INT\n"
         << "export LANG=C.UTF-8 TERM=screen\n"
         << "stty -g > " << d << "/stty.before\n"
         << "printf 'PIK-BEFORE\\n'\n"
         << cmd << "> " << d << "/out 2> " << d << "/err\n"
         << "rc=$?\n"
         << "while [ $rc -eq 148 ]; do printf 'PIK-STOPPED\\n'; read line; fg > /dev/null; rc=$?; done\n"
         << "echo $rc > " << d << "/rc.tmp\n"
         << "stty -g > " << d << "/stty.after\n"
         << "mv " << d << "/rc.tmp " << d << "/rc\n"
         << "printf 'PIK-AFTER\\n'\n"
         << "exec sleep 120\n";  // bounds a server left behind by a crashed test
  // Flushes the script to disk before tmux starts the sh that reads it.
  script.close();
  // "-f /dev/null" keeps the user's tmux configuration, and with it changed keys or a status line,
  // out of the tests.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-s", "t",
        "sh " + Quote(dir_ + "/run.sh")});
}

Terminal::~Terminal() {
  std::string out, err;
  // Exec can throw, and an exception leaving a destructor would end the whole test program. The
  // server is stopped first, since its socket lies in the folder removed below.
  try {
    Exec({PIK_TMUX, "-S", socket_, "kill-server"}, false, &out, &err);
  } catch (...) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string Terminal::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {PIK_TMUX, "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out, err;
  int rc = Exec(argv, false, &out, &err);
  if (rc != 0) throw std::runtime_error("tmux " + args.front() + " failed: " + err);
  return out;
}

std::string Terminal::Screen() const { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::string Terminal::History() const { return Tmux({"capture-pane", "-p", "-S", "-", "-t", "t"}); }

std::string Terminal::Styled() const { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}); }

// Returns the last screen seen even when the text never came, so that a failing test can show it;
// found tells the two cases apart.
std::string Terminal::WaitFor(std::string_view text, bool* found, bool styled) const {
  const auto end = Clock::now() + kScreenWait;
  std::string screen;
  for (;;) {
    screen = styled ? Styled() : Screen();
    if (screen.find(text) != std::string::npos) {
      // The text may come before the rest of the frame: wait until the
      // screen stays the same between two looks.
      for (std::string again; Clock::now() < end; screen = again) {
        std::this_thread::sleep_for(kPoll);
        again = styled ? Styled() : Screen();
        if (again == screen) break;
      }
      // Searched again because the text may have gone while the screen settled.
      if (found) *found = screen.find(text) != std::string::npos;
      return screen;
    }
    if (Clock::now() > end) break;
    std::this_thread::sleep_for(kPoll);
  }
  if (found) *found = false;
  return screen;
}

bool Terminal::Ended() const { return std::filesystem::exists(dir_ + "/rc"); }

Result Terminal::Wait() const {
  Result r;
  const auto end = Clock::now() + kEndWait;
  while (!Ended()) {
    if (Clock::now() > end) {
      // On a timeout the screen goes into err, where the tests' failure messages print it.
      r.err = "pik did not end; its screen:\n" + Screen();
      return r;
    }
    std::this_thread::sleep_for(kPoll);
  }
  r.status = std::atoi(ReadFile(dir_ + "/rc").c_str());
  r.out = ReadFile(dir_ + "/out");
  r.err = ReadFile(dir_ + "/err");
  // The script prints this marker after rc appears, so waiting for it lets the caller look at the
  // screen as pik left it.
  WaitFor("PIK-AFTER");
  return r;
}

void Terminal::Keys(const std::vector<std::string>& keys) const {
  // tmux looks up each argument as a key name, such as Enter or C-c, and types it as text if it is
  // none.
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// With -l nothing is looked up: "Enter" arrives as five letters.
void Terminal::Literal(const std::string& text) const { Tmux({"send-keys", "-t", "t", "-l", text}); }

void Terminal::Paste(const std::string& text, bool bracketed) const {
  const std::string file = dir_ + "/paste";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // load-buffer reads it.
  std::ofstream(file, std::ios::binary) << text;
  Tmux({"load-buffer", "-b", "pik", file});
  std::vector<std::string> args = {"paste-buffer", "-d", "-b", "pik", "-t", "t"};
  // With -p tmux adds the paste brackets only if the program in the pane has asked for them.
  if (bracketed) args.push_back("-p");
  Tmux(args);
}

void Terminal::SendBytes(const std::string& bytes) const {
  // -H takes each argument as one byte in hex, which lets escape sequences through without key
  // lookup.
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  std::istringstream hex(Hex(bytes));
  for (std::string b; hex >> b;) args.push_back(b);
  Tmux(args);
}

// x and y count cells from 0. Cell (10, 5) is sent as "11;6" in SGR form and as the bytes 43 and
// 38 in the older one, where a coordinate must fit one byte and so can be 222 at most. The clicks
// go out in a single send, which keeps a double click's presses close together.
void Terminal::Click(int x, int y, int times, bool x10) const {
  std::string bytes;
  if (x10) {
    // ESC [ M, then button + 32 (3: released), column + 33, row + 33.
    auto report = [&](int b) {
      return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(33 + x) +
             static_cast<char>(33 + y);
    };
    for (int i = 0; i < times; ++i) bytes += report(0) + report(3);
  } else {
    // SGR: press "M", release "m", coordinates from 1.
    const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    for (int i = 0; i < times; ++i) bytes += "\x1b[<0;" + at + "M" + "\x1b[<0;" + at + "m";
  }
  SendBytes(bytes);
}

void Terminal::Wheel(int x, int y, bool down) const {
  // Button 64 is a notch up and 65 a notch down; a wheel has no release report.
  SendBytes(std::string("\x1b[<") + (down ? "65;" : "64;") + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
            "M");
}

void Terminal::Drag(int x, int y, const std::vector<std::pair<int, int>>& path) const {
  auto at = [](int cx, int cy) { return std::to_string(cx + 1) + ";" + std::to_string(cy + 1); };
  // Button 0 pressed; 32 added for a move with it held; "m" its release.
  std::string bytes = "\x1b[<0;" + at(x, y) + "M";
  // The release belongs where the last move ended; with an empty path it falls on the starting
  // cell, which makes a plain click.
  int lx = x, ly = y;
  for (const auto& [px, py] : path) {
    bytes += "\x1b[<32;" + at(px, py) + "M";
    lx = px, ly = py;
  }
  bytes += "\x1b[<0;" + at(lx, ly) + "m";
  SendBytes(bytes);
}

void Terminal::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string Terminal::Format(const std::string& format) const {
  return Trimmed(Tmux({"display-message", "-p", "-t", "t", format}));
}

std::string Terminal::SttyBefore() const { return Trimmed(ReadFile(dir_ + "/stty.before")); }
std::string Terminal::SttyAfter() const { return Trimmed(ReadFile(dir_ + "/stty.after")); }

Cell Find(const std::string& screen, std::string_view text) {
  std::istringstream lines(screen);
  std::string line;
  for (int y = 0; std::getline(lines, line); ++y) {
    std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    // Turns the byte offset into a column by skipping UTF-8 continuation bytes: after "┌─", six
    // bytes, x is 2. Every character counts as one cell, so x is the screen column only if no
    // double-width text stands before the match.
    int x = 0;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++x;
    return {x, y};
  }
  // No match gives a default Cell, which the tests recognise by its negative coordinates.
  return {};
}

std::string Row(const std::string& screen, int y) {
  std::istringstream lines(screen);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i)
    if (i == y) return line;
  // A y outside the screen gives an empty row.
  return {};
}

}  // namespace pik_term
