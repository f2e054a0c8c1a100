// The owner of the three texts a failed dispatch call may leave in an
// EXCEPINFO.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

namespace win32 {

class UniqueExcepInfo {
 public:
  UniqueExcepInfo() : e_{} {}
  ~UniqueExcepInfo() { Clear(); }
  UniqueExcepInfo(const UniqueExcepInfo&) = delete;
  UniqueExcepInfo& operator=(const UniqueExcepInfo&) = delete;

  EXCEPINFO* Get() { return &e_; }
  const EXCEPINFO* Get() const { return &e_; }
  // Asks the callee for the texts it fills in only on demand.
  void FillDeferred() {
    if (e_.pfnDeferredFillIn) {
      auto fill = e_.pfnDeferredFillIn;
      e_.pfnDeferredFillIn = nullptr;
      fill(&e_);
    }
  }

 private:
  void Clear() {
    SysFreeString(e_.bstrSource);
    SysFreeString(e_.bstrDescription);
    SysFreeString(e_.bstrHelpFile);
    e_ = {};
  }
  EXCEPINFO e_;
};

}  // namespace win32
