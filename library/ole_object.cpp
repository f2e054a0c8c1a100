// PIK as an OLE object in its container: the client site, verbs, the extent
// in HIMETRIC, advise sinks, the misc status, and the ambient properties
// (UserMode: design or run time) through IOleControl.
#include <cmath>

#include "misc_status.h"
#include "pik_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_task_memory.h"
#include "platform/win32/unique_variant.h"
#include "platform/win32/screen.h"

namespace pik {

namespace {

constexpr float kTwipsPerInch = 1440.0f;
constexpr float kHimetricPerInch = 2540.0f;

LONG TwipsToHimetric(float twips) { return std::lround(twips * kHimetricPerInch / kTwipsPerInch); }
float HimetricToTwips(LONG himetric) { return static_cast<float>(himetric) * kTwipsPerInch / kHimetricPerInch; }

// The ambient UserMode of a client site; none known: run time.
bool AmbientUserMode(IOleClientSite* site) {
  if (!site) return true;
  ComPtr<IDispatch> ambient;
  if (FAILED(site->QueryInterface(IID_IDispatch, ambient.OutVoid())) || !ambient) return true;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  win32::UniqueVariant v;
  if (FAILED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                             v.Get(), nullptr, nullptr)))
    return true;
  if (FAILED(VariantChangeType(v.Get(), v.Get(), 0, VT_BOOL))) return true;
  return V_BOOL(v.Get()) != VARIANT_FALSE;
}

}  // namespace

SIZEL PikObject::ExtentHimetric() const {
  const win32::Face& face = site_.Face();
  return SIZEL{TwipsToHimetric(face.Width()), TwipsToHimetric(face.Height())};
}

void PikObject::ReadAmbients() {
  const bool was = userMode_;
  userMode_ = AmbientUserMode(clientSite_.Get());
  if (was == userMode_) return;
  ShowFaceWindow();
  if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

void PikObject::FaceMayHaveChanged(unsigned revisionBefore, SIZEL extentBefore) {
  if (site_.Face().Revision() == revisionBefore) return;
  if (window_) InvalidateRect(window_, nullptr, TRUE);
  if (viewSink_) {
    ComPtr<IAdviseSink> sink = viewSink_;
    if (viewFlags_ & ADVF_ONLYONCE) viewSink_.Reset();
    sink->OnViewChange(DVASPECT_CONTENT, -1);
  }
  const SIZEL now = ExtentHimetric();
  if ((now.cx != extentBefore.cx || now.cy != extentBefore.cy) && inPlaceSite_) {
    // The control fitted itself to its label: ask for the room it needs.
    RECT wanted = posRect_;
    wanted.right = wanted.left + std::lround(site_.Face().Width() / win32::TwipsPerPixelX());
    wanted.bottom = wanted.top + std::lround(site_.Face().Height() / win32::TwipsPerPixelY());
    ComPtr<IOleInPlaceSite> s = inPlaceSite_;
    s->OnPosRectChange(&wanted);
  }
}

// ------------------------------------------------------------ IOleObject

STDMETHODIMP PikObject::SetClientSite(IOleClientSite* site) {
  if (!site && inPlaceSite_) InPlaceDeactivate();
  clientSite_ = site;
  ReadAmbients();
  return S_OK;
}

STDMETHODIMP PikObject::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = clientSite_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP PikObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP PikObject::Close(DWORD saveOption) {
  if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && site_.Dirty() && clientSite_)
    clientSite_->SaveObject();
  InPlaceDeactivate();
  if (adviseHolder_) adviseHolder_->SendOnClose();
  return S_OK;
}

// A control is neither linked to nor made from data.
STDMETHODIMP PikObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
STDMETHODIMP PikObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP PikObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
STDMETHODIMP PikObject::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

// The container's own frame comes first: it knows what else is selected
// and where the frame belongs. The control opens a frame of its own only when
// the site has none to show (no IOleControlSite, E_NOTIMPL or any failure).
HRESULT PikObject::ShowProperties(HWND parent) {
  if (clientSite_) {
    ComPtr<IOleControlSite> controlSite;
    if (SUCCEEDED(clientSite_->QueryInterface(IID_IOleControlSite, controlSite.OutVoid())) && controlSite &&
        SUCCEEDED(controlSite->ShowPropertyFrame()))
      return S_OK;
  }
  CAUUID pages = {};
  HRESULT hr = GetPages(&pages);
  if (FAILED(hr)) return hr;
  const win32::UniqueTaskMemory<GUID> owned(pages.pElems);
  IUnknown* self = static_cast<IOleObject*>(this);
  return OleCreatePropertyFrame(parent, 0, 0, L"PIK", 1, &self, pages.cElems, pages.pElems, LOCALE_USER_DEFAULT, 0,
                                nullptr);
}

STDMETHODIMP PikObject::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
      // The registered primary verb is "Properties": a designer's double
      // click or verb menu opens them; at run time there is nothing to
      // show but the control in place.
      if (!userMode_) return ShowProperties(parent);
      return InPlaceActivate(activeSite);
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      // The control has no user interface of its own to activate: in place
      // is as far as it goes.
      return InPlaceActivate(activeSite);
    case OLEIVERB_HIDE: return InPlaceDeactivate();
    case OLEIVERB_DISCARDUNDOSTATE: return S_OK;
    case OLEIVERB_PROPERTIES: return ShowProperties(parent);
    case OLEIVERB_OPEN: return E_NOTIMPL;  // no window of its own to open in
    default: break;
  }
  if (verb > 0) {
    // An unknown positive verb activates the control and says the verb was
    // not known.
    HRESULT hr = InPlaceActivate(activeSite);
    return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
  }
  return E_NOTIMPL;
}

STDMETHODIMP PikObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  return OleRegEnumVerbs(CLSID_PIK, verbs);
}

STDMETHODIMP PikObject::Update() { return S_OK; }
STDMETHODIMP PikObject::IsUpToDate() { return S_OK; }

STDMETHODIMP PikObject::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PIK;
  return S_OK;
}

STDMETHODIMP PikObject::GetUserType(DWORD form, LPOLESTR* type) {
  if (!type) return E_POINTER;
  return OleRegGetUserType(CLSID_PIK, form, type);
}

STDMETHODIMP PikObject::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  const SIZEL now = ExtentHimetric();
  // The extent the control reports, given back, is no change.
  if (size->cx == now.cx && size->cy == now.cy) return S_OK;
  return Run([&] { site_.Face().SetExtent(HimetricToTwips(size->cx), HimetricToTwips(size->cy)); });
}

STDMETHODIMP PikObject::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = ExtentHimetric();
  return S_OK;
}

STDMETHODIMP PikObject::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!sink || !connection) return E_POINTER;
  if (!adviseHolder_) {
    HRESULT hr = CreateOleAdviseHolder(adviseHolder_.Out());
    if (FAILED(hr)) return hr;
  }
  return adviseHolder_->Advise(sink, connection);
}

STDMETHODIMP PikObject::Unadvise(DWORD connection) {
  if (!adviseHolder_) return OLE_E_NOCONNECTION;
  return adviseHolder_->Unadvise(connection);
}

STDMETHODIMP PikObject::EnumAdvise(IEnumSTATDATA** e) {
  if (!e) return E_POINTER;
  *e = nullptr;
  if (!adviseHolder_) return S_OK;
  return adviseHolder_->EnumAdvise(e);
}

STDMETHODIMP PikObject::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kPikMiscStatus : 0;
  return S_OK;
}

STDMETHODIMP PikObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ----------------------------------------------------------- IOleControl

STDMETHODIMP PikObject::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  // No mnemonics and no keys of its own.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP PikObject::OnMnemonic(MSG*) { return E_NOTIMPL; }

STDMETHODIMP PikObject::OnAmbientPropertyChange(DISPID id) {
  if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) ReadAmbients();
  return S_OK;
}

STDMETHODIMP PikObject::FreezeEvents(BOOL) { return S_OK; }

}  // namespace pik
