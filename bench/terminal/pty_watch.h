// A pseudo-terminal whose output is watched: every byte the program on it
// draws is read and dropped, and the time of the last one kept, so that a
// measurement can wait until the screen has settled (no output for a
// while) and tell when the last of it came. The program is either in this
// process (In()/Out() are the terminal's side) or started on it (Spawn).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace pik_bench {

class PtyWatch {
 public:
  using Clock = std::chrono::steady_clock;

  PtyWatch(int cols, int rows) : cols_(cols), rows_(rows) {}
  ~PtyWatch() {
    if (child_ > 0) {
      kill(child_, SIGTERM);
      waitpid(child_, nullptr, 0);
    }
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (slave_ >= 0) close(slave_);
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  PtyWatch(const PtyWatch&) = delete;
  PtyWatch& operator=(const PtyWatch&) = delete;

  // The terminal for a program in this process.
  bool Open() {
    winsize ws = Size();
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    StartReading();
    return in_ != nullptr && out_ != nullptr;
  }
  std::FILE* In() const { return in_; }
  std::FILE* Out() const { return out_; }

  // Starts argv on a terminal of its own, standard input from `stdinPath`,
  // TERM set to `term`.
  bool Spawn(const std::vector<std::string>& argv, const std::string& stdinPath, const std::string& term) {
    winsize ws = Size();
    const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      const int fd = open(stdinPath.c_str(), O_RDONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 0);
      close(fd);
      setenv("TERM", term.c_str(), 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    child_ = pid;
    StartReading();
    return true;
  }

  bool Type(const std::string& bytes) const {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Waits until no output came for `quiet` (at most `limit`); the time of
  // the last byte that came, or of the call if none did.
  Clock::time_point Settled(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const {
    const auto start = Clock::now();
    std::uint64_t seen = bytes_.load();
    auto lastChange = Clock::now();
    while (Clock::now() - start < limit) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::uint64_t now = bytes_.load();
      if (now != seen) {
        seen = now;
        lastChange = Clock::now();
      } else if (Clock::now() - lastChange >= quiet) {
        break;
      }
    }
    const Clock::time_point last{Clock::duration(lastByte_.load())};
    return last > start ? last : start;
  }
  std::uint64_t Bytes() const { return bytes_.load(); }

 private:
  winsize Size() const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    return ws;
  }
  void StartReading() {
    reader_ = std::thread([this] {
      char buf[65536];
      pollfd p{master_, POLLIN, 0};
      while (!stop_) {
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;  // the last slave is gone
        lastByte_ = Clock::now().time_since_epoch().count();
        bytes_ += static_cast<std::uint64_t>(n);
      }
    });
  }

  int cols_, rows_;
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<Clock::rep> lastByte_{0};
};

}  // namespace pik_bench
