/*
 * Keeps the sinks advised on a connection point and hands out enumerators over them. Advise stores
 * a sink under a new cookie and Unadvise removes it by that cookie. EnumConnections and Sinks both
 * work on copies of the list, so a later Advise or Unadvise does not disturb a walk in progress.
 * One enumerator template serves connections and points alike, with a function as template
 * argument to hand out each item.
 */
#include "connection_points.h"

#include <new>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace pik {

namespace {

// A snapshot enumerator over held items; `Out` hands one item out with a
// reference of its own, as the enumeration interfaces ask.
template <class IEnum, const IID& iid, class T, class Item, void (*Out)(const Item&, T*)>
class Enumerator final : public win32::ComObject<win32::Interface<IEnum, iid>> {
 public:
  explicit Enumerator(std::vector<Item> items, std::size_t pos = 0) : items_(std::move(items)), pos_(pos) {}

  // Writes up to count items, each with a reference the caller must release. With three items and
  // the position at 2, a count of 2 writes one item, sets *fetched to 1 and answers S_FALSE. A
  // null fetched is accepted only for a count of at most 1, where the result alone tells how many
  // came.
  STDMETHODIMP Next(ULONG count, T* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) Out(items_[pos_++], &out[n++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const std::size_t left = items_.size() - pos_;
    // Comparing with what is left, before adding, keeps pos_ from passing the end, so the
    // subtraction above cannot wrap.
    if (count > left) {
      pos_ = items_.size();
      return S_FALSE;
    }
    pos_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnum** e) override {
    if (!e) return E_POINTER;
    *e = new (std::nothrow) Enumerator(items_, pos_);
    return *e ? S_OK : E_OUTOFMEMORY;
  }

 private:
  Counted counted_;
  std::vector<Item> items_;
  std::size_t pos_;
};

struct Connection {
  ComPtr<IUnknown> sink;
  DWORD cookie;
};

void OutConnection(const Connection& c, CONNECTDATA* out) {
  out->pUnk = c.sink.Get();
  out->pUnk->AddRef();
  out->dwCookie = c.cookie;
}

void OutPoint(const ComPtr<IConnectionPoint>& p, IConnectionPoint** out) {
  *out = p.Get();
  (*out)->AddRef();
}

using ConnectionEnum = Enumerator<IEnumConnections, IID_IEnumConnections, CONNECTDATA, Connection, OutConnection>;
using PointEnum = Enumerator<IEnumConnectionPoints, IID_IEnumConnectionPoints, IConnectionPoint*,
                             ComPtr<IConnectionPoint>, OutPoint>;

}  // namespace

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &owner_;
  owner_.AddRef();
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  // The sink must speak the point's interface; it is kept as that.
  ComPtr<IUnknown> held;
  // The pointer kept is the one answered for iid_, which lets PropertyChangedNotice cast it
  // straight to the sink interface.
  if (FAILED(sink->QueryInterface(iid_, held.OutVoid())) || !held) return CONNECT_E_CANNOTCONNECT;
  try {
    // The cookie advances only once the sink is stored, so a failed allocation uses none up. A
    // sink advised twice is kept twice, under two cookies.
    sinks_.emplace_back(nextCookie_, std::move(held));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first == cookie) {
      ComPtr<IUnknown> leaving = std::move(it->second);  // released after the list is whole again
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** e) {
  if (!e) return E_POINTER;
  *e = nullptr;
  try {
    std::vector<Connection> items;
    for (const auto& [cookie, sink] : sinks_) items.push_back({sink, cookie});
    *e = new ConnectionEnum(std::move(items));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::vector<ComPtr<IUnknown>> out;
  for (const auto& s : sinks_) out.push_back(s.second);
  return out;
}

// A point shares its container's reference count, so an enumerator holding points also keeps the
// container alive.
HRESULT EnumPoints(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** e) {
  if (!e) return E_POINTER;
  *e = nullptr;
  try {
    std::vector<ComPtr<IConnectionPoint>> items(points.begin(), points.end());
    *e = new PointEnum(std::move(items));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace pik
