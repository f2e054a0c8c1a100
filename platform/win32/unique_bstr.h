// The owner of a BSTR. A null BSTR is the empty text, as automation treats
// it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace win32 {

class UniqueBstr {
 public:
  UniqueBstr() = default;
  // Copies; check with bool() for an allocation that failed.
  explicit UniqueBstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  UniqueBstr(const char16_t* text, std::size_t length)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), static_cast<UINT>(length))) {}
  ~UniqueBstr() { SysFreeString(b_); }
  UniqueBstr(UniqueBstr&& o) noexcept : b_(o.Detach()) {}
  UniqueBstr& operator=(UniqueBstr&& o) noexcept {
    if (this != &o) Reset(o.Detach());
    return *this;
  }
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;

  // Takes over a BSTR that a call handed out.
  static UniqueBstr Adopt(BSTR b) {
    UniqueBstr owner;
    owner.b_ = b;
    return owner;
  }

  BSTR Get() const { return b_; }
  explicit operator bool() const { return b_ != nullptr; }
  // The address that a call fills, of an owner that holds nothing: a text
  // it held would be lost to the call or freed behind the caller's back,
  // so that is refused (std::logic_error). Reset() first to fill it again.
  BSTR* Out() {
    if (b_) throw std::logic_error("UniqueBstr::Out on an owner that holds a text");
    return &b_;
  }
  // The address of the held text for an [in, out] argument, which the
  // callee may free and replace.
  BSTR* InOut() { return &b_; }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  void Reset(BSTR b = nullptr) { SysFreeString(std::exchange(b_, b)); }
  std::size_t Length() const { return SysStringLen(b_); }
  std::wstring_view View() const { return b_ ? std::wstring_view(b_, SysStringLen(b_)) : std::wstring_view(); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace win32
