// The COM objects behind the two classes: PIK with its dual interface _PIK
// over the control's logic, and PropPik with its empty _PropPik.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "control/pik.h"
#include "pik_h.h"
#include "platform/win32/win32_host.h"
#include "server.h"

namespace pik {

// Until containers embed the control, property changes have no one to tell.
class DetachedSite : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

class PikObject final : public _PIK, public ISupportErrorInfo {
 public:
  PikObject();
  ~PikObject();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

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

 private:
  // Runs one member; an error it raises becomes the caller's automation
  // error. Answers the HRESULT.
  template <class F>
  HRESULT Run(F&& f);
  void SetConnection(IUnknown* object);

  Counted counted_;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<win32::Host> host_;
  DetachedSite site_;
  control::Pik pik_;
};

class PropPikObject final : public _PropPik {
 public:
  PropPikObject() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

 private:
  Counted counted_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace pik
