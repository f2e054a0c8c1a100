// A pseudo-terminal, 80 x 24, for running the host without a real terminal
// (tests, measurements): the host reads In() and draws on Out(); what it
// draws is read and dropped by a thread, and Type() writes keys into it.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace terminal {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    drain_ = std::thread([fd = master_] {
      char buf[65536];
      while (read(fd, buf, sizeof buf) > 0) {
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

 private:
  int master_ = -1, slave_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::thread drain_;
};

}  // namespace terminal
