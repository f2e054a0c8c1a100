// The COM object behind PropPik: the design-time property page that a
// property frame hosts (IPropertyPage2), over the core page's logic. Its
// default interface _PropPik has no members.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <memory>
#include <vector>

#include "pik_h.h"
#include "platform/win32/dispatch_by_name.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/page_window.h"
#include "platform/win32/win32_host.h"
#include "proppage/prop_pik.h"
#include "server.h"

namespace pik {

class PropPikObject final
    : public win32::ComObject<win32::Interface<_PropPik, IID__PropPik, IID_IDispatch>,
                              win32::Interface<IPropertyPage2, IID_IPropertyPage, IID_IPropertyPage2>>,
      private host::PageHost,
      private win32::PageEvents {
 public:
  PropPikObject();
  ~PropPikObject() override;

  // IDispatch (_PropPik)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmdShow) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR helpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg) override;

  // IPropertyPage2
  STDMETHODIMP EditProperty(DISPID id) override;

 private:
  // host::PageHost
  host::NamedObject& SelectedControls(std::int32_t index) override;
  std::int32_t SelectedCount() const override;
  void SetChanged(rt::Boolean changed) override;

  // win32::PageEvents
  void BoxChanged(std::string_view box) override;
  bool SheetApply() override;

  // Runs one of the page's event handlers. An error it lets through is
  // shown to the developer and answered as its automation HRESULT, with
  // the error info set.
  template <class F>
  HRESULT RunEvent(F&& handler);
  void MarkDirty(bool dirty);

  Counted counted_;
  std::shared_ptr<win32::Host> host_;  // message boxes
  proppage::PropPik page_;
  win32::PageWindow window_;
  win32::ComPtr<IPropertyPageSite> site_;
  std::vector<std::unique_ptr<win32::DispatchByName>> selection_;
  bool dirty_ = false;
};

}  // namespace pik
