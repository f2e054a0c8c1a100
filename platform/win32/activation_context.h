// The activation context of this file's manifest, which asks for the
// common controls of version 6.
#pragma once

#include <windows.h>

#include "platform/win32/module.h"
#include "platform/win32/unique_handle.h"

namespace win32 {

// The manifest resource that asks for the common controls of version 6.
constexpr WORD kManifestResource = 2;

// The common controls of version 6 come through the activation context of
// this file's manifest; the controls are created inside it.
class ActivationContext {
 public:
  static HANDLE Get() {
    // Released when the library is unloaded.
    static const UniqueActCtx ctx = [] {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(ThisModule(), path, MAX_PATH);
      ACTCTXW a = {};
      a.cbSize = sizeof a;
      a.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
      a.lpSource = path;
      a.hModule = ThisModule();
      a.lpResourceName = MAKEINTRESOURCEW(kManifestResource);
      HANDLE h = CreateActCtxW(&a);
      return UniqueActCtx(h == INVALID_HANDLE_VALUE ? nullptr : h);
    }();
    return ctx.Get();
  }
  ActivationContext() {
    if (Get()) ActivateActCtx(Get(), &cookie_);
  }
  ~ActivationContext() {
    if (cookie_) DeactivateActCtx(0, cookie_);
  }

 private:
  ULONG_PTR cookie_ = 0;
};

}  // namespace win32
