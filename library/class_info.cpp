// What a container learns about PIK without the type library at hand: its
// class (with the empty source interface __PIK), its one property page, and
// its connection points for __PIK (never fired: PIK raises no events) and
// for property-changed notices.
#include "pik_object.h"
#include "platform/win32/com_ptr.h"

namespace pik {

// ---------------------------------------------------- IProvideClassInfo2

STDMETHODIMP PikObject::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = OwnTypeInfo(CLSID_PIK).Detach();
  return *info ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

STDMETHODIMP PikObject::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID___PIK;
  return S_OK;
}

// ------------------------------------------------- ISpecifyPropertyPages

STDMETHODIMP PikObject::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  // The face's design names the pages; PropPik is the one there is.
  const std::vector<std::string>& names = control::PikFaceDesign().propertyPages;
  auto* ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * names.size()));
  if (!ids && !names.empty()) return E_OUTOFMEMORY;
  ULONG n = 0;
  for (const std::string& name : names)
    if (name == "PropPik") ids[n++] = CLSID_PropPik;
  pages->cElems = n;
  pages->pElems = ids;
  return S_OK;
}

// --------------------------------------------- IConnectionPointContainer

STDMETHODIMP PikObject::EnumConnectionPoints(IEnumConnectionPoints** e) {
  return EnumPoints({&eventPoint_, &notifyPoint_}, e);
}

STDMETHODIMP PikObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid == eventPoint_.Iid()) *point = &eventPoint_;
  else if (riid == notifyPoint_.Iid()) *point = &notifyPoint_;
  else return CONNECT_E_NOCONNECTION;
  (*point)->AddRef();
  return S_OK;
}

void PikObject::PropertyChangedNotice(DISPID id) {
  for (const ComPtr<IUnknown>& sink : notifyPoint_.Sinks())
    static_cast<IPropertyNotifySink*>(sink.Get())->OnChanged(id);
}

}  // namespace pik
