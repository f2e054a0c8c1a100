// The owner of memory that a call handed out with the task allocator (a
// verb's name, a user type, an array of page ids).
#pragma once

#include <windows.h>
#include <objbase.h>

namespace win32 {

template <class T>
class UniqueTaskMemory {
 public:
  UniqueTaskMemory() = default;
  explicit UniqueTaskMemory(T* p) : p_(p) {}
  ~UniqueTaskMemory() { CoTaskMemFree(p_); }
  UniqueTaskMemory(const UniqueTaskMemory&) = delete;
  UniqueTaskMemory& operator=(const UniqueTaskMemory&) = delete;

  T* Get() const { return p_; }
  // The address that a call fills; what was held is freed first.
  T** Out() {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace win32
