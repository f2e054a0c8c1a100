// The owner of a description that a type library or type information lends
// out until it is given back with its own release function: fill it
// through Out(from).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "platform/win32/com_ptr.h"

namespace win32 {

template <class From, class Desc, void (STDMETHODCALLTYPE From::*Give)(Desc*)>
class UniqueLent {
 public:
  UniqueLent() = default;
  ~UniqueLent() { Reset(); }
  UniqueLent(const UniqueLent&) = delete;
  UniqueLent& operator=(const UniqueLent&) = delete;

  // The address that `from` fills; what was held is given back first.
  Desc** Out(From* from) {
    Reset();
    from_ = from;
    return &d_;
  }
  const Desc* operator->() const { return d_; }
  const Desc& operator*() const { return *d_; }
  explicit operator bool() const { return d_ != nullptr; }

 private:
  void Reset() {
    if (d_ && from_) (from_.Get()->*Give)(d_);
    d_ = nullptr;
    from_.Reset();
  }
  ComPtr<From> from_;
  Desc* d_ = nullptr;
};

using UniqueTypeAttr = UniqueLent<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using UniqueFuncDesc = UniqueLent<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using UniqueVarDesc = UniqueLent<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>;
using UniqueLibAttr = UniqueLent<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;

}  // namespace win32
