// Connection points of a control: each keeps the sinks advised for one
// outgoing interface. A point lives inside its container object and shares
// its reference count, as the container hands out pointers to it.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <utility>
#include <vector>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "server.h"

namespace pik {

using win32::ComPtr;

class ConnectionPoint final : public win32::ComPart<win32::Interface<IConnectionPoint, IID_IConnectionPoint>> {
 public:
  ConnectionPoint(IConnectionPointContainer& owner, REFIID iid) : ComPart(owner), owner_(owner), iid_(iid) {}

  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** e) override;

  REFIID Iid() const { return iid_; }
  // The sinks as they stand, each held, so that a sink may unadvise while
  // it is being called.
  std::vector<ComPtr<IUnknown>> Sinks() const;

 private:
  IConnectionPointContainer& owner_;
  const IID iid_;
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
  DWORD nextCookie_ = 1;
};

// The points of a container, enumerated.
HRESULT EnumPoints(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** e);

}  // namespace pik
