#include "platform/terminal/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace terminal {

WakePipe::WakePipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
}

WakePipe::~WakePipe() {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
}

void WakePipe::Notify() const {
  if (write_ < 0) return;
  const char byte = 1;
  // A full pipe is readable already: nothing is lost when this fails.
  (void)!::write(write_, &byte, 1);
}

void WakePipe::Drain() const {
  if (read_ < 0) return;
  constexpr int kChunk = 64;
  char buf[kChunk];
  while (::read(read_, buf, sizeof buf) > 0) {
  }
}

}  // namespace terminal
