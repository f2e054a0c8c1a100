// A server that takes connections and never answers: the kernel completes
// them into the listen queue, and what is taken from it is held open and
// never read. For a connect that stalls as long as the test wants.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace pik_test {

class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, kBacklog) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    for (int c : taken_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int Port() const { return port_; }

  // Waits at most `bound` for a client to connect, takes its connection
  // and holds it; false when none came.
  bool AwaitConnection(std::chrono::milliseconds bound) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(bound.count())) != 1) return false;
    const int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return false;
    taken_.push_back(c);
    return true;
  }

 private:
  static constexpr int kBacklog = 8;
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> taken_;
};

}  // namespace pik_test
