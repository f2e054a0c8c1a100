// A pseudo-terminal, 80 x 24, for running the host without a real terminal
// (tests, measurements): the host reads In() and draws on Out(); what it
// draws is read and dropped (or kept, if asked) by a thread, and Type()
// writes keys into it. Nothing answers what the host asks of a terminal.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace terminal {

class PseudoTerminal {
 public:
  // With `keepDrawn`, what the host writes is kept for Drawn().
  explicit PseudoTerminal(bool keepDrawn = false) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    drain_ = std::thread([this, keepDrawn] {
      char buf[65536];
      for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;)
        if (keepDrawn) {
          const std::lock_guard<std::mutex> lock(drawnMutex_);
          drawn_.append(buf, static_cast<std::size_t>(n));
        }
    });
  }
  ~PseudoTerminal() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (slave_ >= 0) close(slave_);  // the drain's read ends with the last slave
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return in_ != nullptr && out_ != nullptr; }
  // Typed on the keyboard: waits in the terminal until the host reads it.
  bool Type(const std::string& bytes) const {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::FILE* In() const { return in_; }
  std::FILE* Out() const { return out_; }
  // What the host has written that the drain has read so far.
  std::string Drawn() const {
    const std::lock_guard<std::mutex> lock(drawnMutex_);
    return drawn_;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  mutable std::mutex drawnMutex_;
  std::string drawn_;
  std::thread drain_;
};

}  // namespace terminal
