// A pipe that a thread makes readable to end another's wait for input at
// once (poll on ReadFd), instead of at the wait's next timeout: the rows a
// search found are shown as soon as they are there.
#pragma once

namespace terminal {

class WakePipe {
 public:
  WakePipe();  // without a pipe (none to be had), ReadFd is -1
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int ReadFd() const { return read_; }
  // Readable from now on, until Drain; safe from any thread.
  void Notify() const;
  void Drain() const;

 private:
  int read_ = -1, write_ = -1;
};

}  // namespace terminal
