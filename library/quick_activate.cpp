// Quick activation: a container hands over, in one call, what it would
// otherwise set one by one (client site, view sink, property-notify and
// event sinks, the ambient UserMode) and learns the control's status.
#include "misc_status.h"
#include "pik_object.h"

namespace pik {

STDMETHODIMP PikObject::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  // Only the fields up to the ambient flags are read, so an older, shorter
  // structure will do.
  if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) + sizeof(DWORD) ||
      control->cbSize < sizeof(QACONTROL))
    return E_INVALIDARG;
  clientSite_ = container->pClientSite;
  // The container says the mode with the call; it need not be asked.
  const bool was = userMode_;
  userMode_ = (container->dwAmbientFlags & QACONTAINER_USERMODE) != 0;
  if (was != userMode_) ShowFaceWindow();
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);

  control->dwMiscStatus = kPikMiscStatus;
  control->dwViewStatus = 0;  // transparent at run time, where nothing is drawn
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  // A sink that does not speak the interface leaves its cookie 0, as the
  // container checks.
  if (container->pPropertyNotifySink)
    notifyPoint_.Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  if (container->pUnkEventSink) eventPoint_.Advise(container->pUnkEventSink, &control->dwEventCookie);
  return S_OK;
}

STDMETHODIMP PikObject::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }

STDMETHODIMP PikObject::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

}  // namespace pik
