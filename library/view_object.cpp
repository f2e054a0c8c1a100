// Drawing the face into whatever device context the container gives: the
// screen, a memory bitmap, a metafile, a printer. The bounds are where the
// control's extent goes; at run time nothing is drawn.
#include "pik_object.h"
#include "platform/win32/com_ptr.h"

namespace pik {

STDMETHODIMP PikObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                             BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
  // A windowed control is always told where to draw.
  if (!dc || !bounds) return E_INVALIDARG;
  if (!DesignMode()) return S_OK;
  const RECT r = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  site_.Face().Draw(dc, r);
  return S_OK;
}

STDMETHODIMP PikObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) {
  if (!colours) return E_POINTER;
  *colours = nullptr;
  return S_FALSE;  // no palette of its own
}

// Drawing is cheap and always current: there is nothing to freeze.
STDMETHODIMP PikObject::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze) *freeze = 0;
  return E_NOTIMPL;
}
STDMETHODIMP PikObject::Unfreeze(DWORD) { return E_NOTIMPL; }

STDMETHODIMP PikObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  viewSink_ = sink;
  viewAspects_ = aspects;
  viewFlags_ = flags;
  if (sink && (flags & ADVF_PRIMEFIRST)) {
    ComPtr<IAdviseSink> s = viewSink_;
    if (flags & ADVF_ONLYONCE) viewSink_.Reset();
    s->OnViewChange(DVASPECT_CONTENT, -1);
  }
  return S_OK;
}

STDMETHODIMP PikObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = viewAspects_;
  if (flags) *flags = viewFlags_;
  if (sink) {
    *sink = viewSink_.Get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP PikObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = ExtentHimetric();
  return S_OK;
}

}  // namespace pik
