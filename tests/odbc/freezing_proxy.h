// A TCP relay to the test server that can be made to stop answering, as a
// server host gone from the network does: once frozen it relays nothing
// more and takes no new connection (the kernel still completes them into
// the listen queue), so that a reply, and a cancel request on a connection
// of its own, never come. Everything is closed when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pik_test {

class FreezingProxy {
 public:
  FreezingProxy(const std::string& host, int port) : upstream_{} {
    upstream_.sin_family = AF_INET;
    upstream_.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &upstream_.sin_addr) != 1) return;
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listen_, kBacklog) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || pipe(wake_) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Relay(); });
  }
  ~FreezingProxy() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (const auto& [a, b] : pairs_) close(a), close(b);
    for (int fd : {listen_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  FreezingProxy(const FreezingProxy&) = delete;
  FreezingProxy& operator=(const FreezingProxy&) = delete;

  int Port() const { return port_; }
  // From now on nothing is relayed and no connection taken.
  void Freeze() {
    frozen_ = true;
    (void)!write(wake_[1], "x", 1);
  }

 private:
  static constexpr int kBacklog = 16;
  static constexpr std::size_t kChunk = 16384;

  void Relay() {
    char buf[kChunk];
    while (!stop_) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
      const bool relaying = !frozen_;
      if (relaying) {
        fds.push_back({listen_, POLLIN, 0});
        for (const auto& [a, b] : pairs_) fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) {
        (void)!read(wake_[0], buf, sizeof buf);
        continue;
      }
      std::vector<bool> ended(pairs_.size(), false);
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const std::size_t p = (i - 2) / 2;
        const int from = fds[i].fd, to = from == pairs_[p].first ? pairs_[p].second : pairs_[p].first;
        const ssize_t got = read(from, buf, sizeof buf);
        if (got > 0) (void)!write(to, buf, static_cast<std::size_t>(got));
        else ended[p] = true;  // an end or an error on either side ends both
      }
      for (std::size_t p = ended.size(); p-- > 0;)
        if (ended[p]) {
          close(pairs_[p].first);
          close(pairs_[p].second);
          pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(p));
        }
      if (relaying && fds[1].revents != 0) Accept();
    }
  }
  void Accept() {
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_) != 0) {
      close(client);
      if (server >= 0) close(server);
      return;
    }
    pairs_.emplace_back(client, server);
  }

  sockaddr_in upstream_;
  int listen_ = -1, port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false}, frozen_{false};
  std::vector<std::pair<int, int>> pairs_;  // client, server; the relay's own until it ends
  std::thread thread_;
};

}  // namespace pik_test
