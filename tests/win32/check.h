// A small harness for the programs that run under Wine: each named case
// prints "ok <name>" or "not ok <name>: <why>", and the program's exit code
// is the number of failed cases, so the driver script can count both.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <type_traits>

namespace check {

inline int& Failures() {
  static int n = 0;
  return n;
}

// Collects the mismatches of one case.
class Case {
 public:
  explicit Case(std::string name) : name_(std::move(name)) {}
  ~Case() {
    if (why_.empty()) {
      std::printf("ok %s\n", name_.c_str());
    } else {
      ++Failures();
      std::printf("not ok %s: %s\n", name_.c_str(), why_.c_str());
    }
    std::fflush(stdout);
  }
  // Records a mismatch; returns `cond`.
  bool That(bool cond, const std::string& what) {
    if (!cond) why_ += (why_.empty() ? "" : "; ") + what;
    return cond;
  }
  bool Hr(HRESULT hr, const std::string& what) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (0x%08lX)", static_cast<unsigned long>(hr));
    return That(SUCCEEDED(hr), what + buf);
  }
  template <class A, class B>
  bool Eq(const A& got, const B& want, const std::string& what) {
    return That(got == want, what + ": got " + Show(got) + ", want " + Show(want));
  }

 private:
  static std::string Show(const std::string& s) { return "\"" + s + "\""; }
  static std::string Show(const char* s) { return "\"" + std::string(s) + "\""; }
  static std::string Show(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return "\"" + out + "\"";
  }
  static std::string Show(const wchar_t* s) { return Show(std::wstring(s)); }
  template <class T>
  static std::string Show(const T& v) {
    if constexpr (std::is_pointer_v<T>)
      return Hex(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(v)));
    else return std::to_string(static_cast<long long>(v));
  }
  static std::string Hex(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", v);
    return buf;
  }
  std::string name_;
  std::string why_;
};

inline std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

inline std::string Hex(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", v);
  return buf;
}

}  // namespace check
