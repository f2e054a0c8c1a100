// A host's forms: the one shared instance of each form class, and the
// window of every loaded form. Every binding keeps its forms this way; what
// a window is, and what happens around loading and unloading, is its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/control_host.h"

namespace platform {

template <class WindowT>
class FormBook {
 public:
  struct NoStep {
    void operator()() const {}
  };
  FormBook() = default;
  FormBook(const FormBook&) = delete;
  FormBook& operator=(const FormBook&) = delete;
  ~FormBook() { Clear(); }

  // The instance under `key`, made by `make` on first use.
  host::Form& Shared(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
    auto it = shared_.find(key);
    if (it == shared_.end()) it = shared_.emplace(std::string(key), make()).first;
    return *it->second;
  }

  WindowT* WindowOf(const host::Form& form) const {
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  // Builds the window with `make` (nothing when the form is loaded already),
  // attaches it, calls `attached` and raises Load; an error of the handler
  // leaves the form loaded and reaches the caller.
  template <class Make, class Attached = NoStep>
  void Load(host::Form& form, Make&& make, Attached&& attached = {}) {
    if (WindowOf(form) != nullptr) return;
    std::unique_ptr<WindowT> window = make();
    WindowT* w = window.get();
    // Kept before the form sees it, so that the form never points at a
    // window that a failure here would destroy.
    windows_.emplace(&form, std::move(window));
    form.AttachWindow(w);
    attached();
    form.Form_Load();
  }

  // Raises Unload with cancel 0; unless the handler keeps the form, detaches
  // its window and hands it to `gone`, which keeps it or lets it go. A
  // handler's error detaches it all the same, so that the next load builds
  // it anew, and then reaches the caller. False when nothing was detached.
  template <class Gone>
  bool Unload(host::Form& form, Gone&& gone) {
    if (WindowOf(form) == nullptr) return false;
    rt::Int16 cancel = 0;
    try {
      form.Form_Unload(cancel);
    } catch (...) {
      gone(Detach(form));
      throw;
    }
    if (cancel != 0) return false;
    gone(Detach(form));
    return true;
  }

  // Detaches the window without raising any event.
  std::unique_ptr<WindowT> Detach(host::Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return nullptr;
    form.AttachWindow(nullptr);
    std::unique_ptr<WindowT> window = std::move(it->second);
    windows_.erase(it);
    return window;
  }

  // Every window detached and destroyed; the shared instances stay.
  void Clear() {
    for (auto& [form, window] : windows_) const_cast<host::Form*>(form)->AttachWindow(nullptr);
    windows_.clear();
  }

  bool AnyLoaded() const { return !windows_.empty(); }

 private:
  std::map<std::string, std::unique_ptr<host::Form>, std::less<>> shared_;
  std::map<const host::Form*, std::unique_ptr<WindowT>> windows_;
};

}  // namespace platform
