// The COM object behind PIK, a full ActiveX control over the control's
// logic (its dual interface _PIK, siting, in-place activation, drawing,
// persistence, connection points, class info and property pages). PropPik's
// object is in prop_page_object.h.
//
// PIK's interfaces are implemented in one file per concern:
//   pik_object.cpp         _PIK and its late binding (IUnknown: com_object.h)
//   ole_object.cpp         IOleObject, IOleControl, the ambient properties
//   in_place.cpp           IOleInPlaceObject, IOleInPlaceActiveObject, the window
//   view_object.cpp        IViewObject2
//   persistence.cpp        IPersistStreamInit, IPersistPropertyBag, IPersistStorage
//   class_info.cpp         IProvideClassInfo2, ISpecifyPropertyPages,
//                          IConnectionPointContainer
//   quick_activate.cpp     IQuickActivate
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <string_view>

#include "connection_points.h"
#include "control/pik.h"
#include "control_site.h"
#include "pik_h.h"
#include "platform/win32/win32_host.h"
#include "server.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace pik {

// The interfaces PIK answers to, the first also for IUnknown.
using PikInterfaces = win32::ComObject<
    win32::Interface<_PIK, IID__PIK, IID_IDispatch>, win32::Interface<ISupportErrorInfo, IID_ISupportErrorInfo>,
    win32::Interface<IOleObject, IID_IOleObject>, win32::Interface<IOleControl, IID_IOleControl>,
    win32::Interface<IOleInPlaceObject, IID_IOleWindow, IID_IOleInPlaceObject>,
    win32::Interface<IOleInPlaceActiveObject, IID_IOleInPlaceActiveObject>,
    win32::Interface<IViewObject2, IID_IViewObject, IID_IViewObject2>,
    win32::Interface<IProvideClassInfo2, IID_IProvideClassInfo, IID_IProvideClassInfo2>,
    win32::Interface<IConnectionPointContainer, IID_IConnectionPointContainer>,
    win32::Interface<ISpecifyPropertyPages, IID_ISpecifyPropertyPages>,
    win32::Interface<IPersistStreamInit, IID_IPersist, IID_IPersistStreamInit>,
    win32::Interface<IPersistPropertyBag, IID_IPersistPropertyBag>,
    win32::Interface<IPersistStorage, IID_IPersistStorage>, win32::Interface<IQuickActivate, IID_IQuickActivate>>;

class PikObject final : public PikInterfaces {
 public:
  PikObject();
  ~PikObject() override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // _PIK
  STDMETHODIMP ActiveConnection(_Connection* AdoConnection) override;
  STDMETHODIMP get_EmptyList(VARIANT_BOOL* r) override;
  STDMETHODIMP get_PikTitle(BSTR* r) override;
  STDMETHODIMP put_PikTitle(BSTR v) override;
  STDMETHODIMP get_PikSQL(BSTR* r) override;
  STDMETHODIMP put_PikSQL(BSTR v) override;
  STDMETHODIMP get_Cancel(VARIANT_BOOL* r) override;
  STDMETHODIMP get_PikHeight(short* r) override;
  STDMETHODIMP put_PikHeight(short v) override;
  STDMETHODIMP get_PikWidth(short* r) override;
  STDMETHODIMP put_PikWidth(short v) override;
  STDMETHODIMP get_Caption(BSTR* r) override;
  STDMETHODIMP put_Caption(BSTR v) override;
  STDMETHODIMP AddHeader(short* iCol, BSTR* sHeader, short* iColWidth) override;
  STDMETHODIMP SelectedText(short* iCol, BSTR* r) override;
  STDMETHODIMP ShowPik(VARIANT_BOOL* r) override;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                      LPCRECT posRect) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* msg) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IOleWindow, for both in-place interfaces
  STDMETHODIMP GetWindow(HWND* hwnd) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  // IOleInPlaceObject
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IViewObject2
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDc, HDC dc,
                    LPCRECTL bounds, LPCRECTL wBounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                    ULONG_PTR contArg) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDc,
                           LOGPALETTE** colours) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IPersist, for the three persistence interfaces
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IPersistStreamInit and IPersistStorage
  STDMETHODIMP IsDirty() override;
  // IPersistStreamInit and IPersistPropertyBag
  STDMETHODIMP InitNew() override;
  // IPersistStreamInit
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  // IPersistPropertyBag
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  // IPersistStorage
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // IQuickActivate
  STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  STDMETHODIMP SetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetContentExtent(LPSIZEL size) override;

  // For the face window.
  void PaintFace(HDC dc, const RECT& bounds);

 private:
  // Runs one member; an error it raises becomes the caller's automation
  // error. Answers the HRESULT. Tells the container when the face changed.
  HRESULT Run(const std::function<void()>& f);
  void SetConnection(IUnknown* object);

  // ---- siting and mode
  bool DesignMode() const { return !userMode_; }
  void ReadAmbients();
  // After a call that may have changed the face: redraw it, and ask the
  // container for the new size when it changed.
  void FaceMayHaveChanged(unsigned revisionBefore, SIZEL extentBefore);
  SIZEL ExtentHimetric() const;
  void PropertyChangedNotice(DISPID id);

  // ---- in-place activation
  HRESULT InPlaceActivate(IOleClientSite* activeSite);
  // The properties verb: the site's frame, or one of the control's own.
  HRESULT ShowProperties(HWND parent);
  void DestroyFaceWindow();
  void ShowFaceWindow();

  // ---- persistence
  HRESULT LoadValues(IStream* stream);
  HRESULT SaveValues(IStream* stream);
  HRESULT Initialise();

  Counted counted_;
  std::shared_ptr<win32::Host> host_;
  ContainerSite site_;
  control::Pik pik_;

  ComPtr<IOleClientSite> clientSite_;
  ComPtr<IOleAdviseHolder> adviseHolder_;
  ComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0, viewFlags_ = 0;
  // Without a container that says otherwise, the control runs: containers
  // that know no ambient properties are applications, not designers.
  bool userMode_ = true;
  bool initialised_ = false;

  ComPtr<IOleInPlaceSite> inPlaceSite_;
  HWND window_ = nullptr;
  RECT posRect_ = {};

  ConnectionPoint eventPoint_{*this, DIID___PIK};
  ConnectionPoint notifyPoint_{*this, IID_IPropertyNotifySink};
};

}  // namespace pik
