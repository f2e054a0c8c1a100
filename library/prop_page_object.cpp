#include "prop_page_object.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control/stored_properties.h"
#include "dispatch_args.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/screen.h"

namespace pik {

namespace {

constexpr wchar_t kPropPikSource[] = L"prjjPIK.PropPik";

}  // namespace

PropPikObject::PropPikObject() : host_(win32::Host::ForThisThread()), window_(page_.Design(), *this) {
  page_.AttachPage(this, [this](std::string_view name) -> host::TextBox& { return window_.Box(name); });
}

PropPikObject::~PropPikObject() {
  window_.Close();
  page_.AttachPage(nullptr, nullptr);
}

// ------------------------------------------------------------- _PropPik

STDMETHODIMP PropPikObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP PropPikObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  return OwnTypeInfoAt(IID__PropPik, index, info);
}

STDMETHODIMP PropPikObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return OwnIdsOfNames(IID__PropPik, names, count, ids);
}

STDMETHODIMP PropPikObject::Invoke(DISPID, REFIID riid, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return DISP_E_MEMBERNOTFOUND;  // _PropPik has no members
}

// ------------------------------------------------------- the page host

host::NamedObject& PropPikObject::SelectedControls(std::int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= selection_.size()) rt::Raise(rt::err::kSubscriptOutOfRange);
  return *selection_[static_cast<size_t>(index)];
}

std::int32_t PropPikObject::SelectedCount() const { return static_cast<std::int32_t>(selection_.size()); }

void PropPikObject::SetChanged(rt::Boolean changed) { MarkDirty(changed != rt::False); }

// The frame learns of every change, so that it enables its Apply button.
void PropPikObject::MarkDirty(bool dirty) {
  dirty_ = dirty;
  if (site_) site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
  window_.SheetChanged(dirty);
}

void PropPikObject::BoxChanged(std::string_view box) {
  RunEvent([&] { page_.Change(box); });
}

bool PropPikObject::SheetApply() { return SUCCEEDED(Apply()); }

template <class F>
HRESULT PropPikObject::RunEvent(F&& handler) {
  try {
    handler();
    return S_OK;
  } catch (...) {
    rt::Error e = rt::CurrentError();
    try {
      host_->MsgBox(e.Description(), host::kMsgCritical);
    } catch (...) {
      // The HRESULT and the error info still tell the frame.
    }
    // Set after the box: code that runs while it is up may replace it.
    return ReportError(e, kPropPikSource, IID_IPropertyPage);
  }
}

// ----------------------------------------------------------- IPropertyPage

STDMETHODIMP PropPikObject::SetPageSite(IPropertyPageSite* site) {
  site_ = win32::ComPtr<IPropertyPageSite>(site);
  return S_OK;
}

STDMETHODIMP PropPikObject::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (!parent || !IsWindow(parent)) return E_INVALIDARG;
  if (window_.IsOpen()) return E_UNEXPECTED;
  try {
    window_.Open(parent, *rect);
  } catch (...) {
    window_.Close();
    return E_OUTOFMEMORY;
  }
  // The page shows the selection it was given. A filling that fails has
  // been shown to the developer; the page stays up with the boxes filled
  // so far.
  if (!selection_.empty()) RunEvent([&] { page_.SelectionChanged(); });
  return S_OK;
}

STDMETHODIMP PropPikObject::Deactivate() {
  window_.Close();
  return S_OK;
}

STDMETHODIMP PropPikObject::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  const host::FormDesign& d = page_.Design();
  const size_t bytes = (d.caption.size() + 1) * sizeof(wchar_t);
  auto* title = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (!title) return E_OUTOFMEMORY;
  std::copy(d.caption.begin(), d.caption.end(), title);
  title[d.caption.size()] = L'\0';
  info->cb = sizeof *info;
  info->pszTitle = title;
  info->size.cx = static_cast<LONG>(std::lround(d.clientWidth / win32::TwipsPerPixelX()));
  info->size.cy = static_cast<LONG>(std::lround(d.clientHeight / win32::TwipsPerPixelY()));
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP PropPikObject::SetObjects(ULONG count, IUnknown** objects) {
  if (count > 0 && !objects) return E_POINTER;
  std::vector<std::unique_ptr<win32::DispatchByName>> chosen;
  for (ULONG i = 0; i < count; ++i) {
    // The page reaches each control by name only.
    win32::ComPtr<IDispatch> d;
    if (!objects[i] || FAILED(objects[i]->QueryInterface(IID_IDispatch, d.OutVoid())) || !d) return E_NOINTERFACE;
    chosen.push_back(std::make_unique<win32::DispatchByName>(std::move(d)));
  }
  selection_ = std::move(chosen);
  if (window_.IsOpen() && !selection_.empty()) return RunEvent([&] { page_.SelectionChanged(); });
  return S_OK;
}

STDMETHODIMP PropPikObject::Show(UINT cmdShow) {
  if (!window_.IsOpen()) return E_UNEXPECTED;
  if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
  window_.Show(cmdShow != SW_HIDE);
  return S_OK;
}

STDMETHODIMP PropPikObject::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!window_.IsOpen()) return E_UNEXPECTED;
  window_.Move(*rect);
  return S_OK;
}

STDMETHODIMP PropPikObject::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

// Applies after a change only, as the frame asks for it; an error stops the
// writes at that property, the earlier ones done, and the page stays dirty.
STDMETHODIMP PropPikObject::Apply() {
  if (!dirty_) return S_OK;
  HRESULT hr = RunEvent([&] { page_.ApplyChanges(); });
  if (SUCCEEDED(hr)) MarkDirty(false);
  return hr;
}

// The library has no help file.
STDMETHODIMP PropPikObject::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP PropPikObject::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  return window_.TranslateTab(*msg) ? S_OK : S_FALSE;
}

// ----------------------------------------------------------- IPropertyPage2

// The dispatch id is the selected control's; its name tells the box.
STDMETHODIMP PropPikObject::EditProperty(DISPID id) {
  if (selection_.empty()) return E_UNEXPECTED;
  IDispatch* control = selection_.front()->Object();
  try {
    for (const control::StoredProperty* p : control::kPageOrder) {
      std::wstring wide(p->name.begin(), p->name.end());
      LPOLESTR name = wide.data();
      DISPID known = DISPID_UNKNOWN;
      if (FAILED(control->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &known)) || known != id) continue;
      window_.Focus(p->pageBox);
      return S_OK;
    }
  } catch (...) {
    return E_UNEXPECTED;
  }
  return E_INVALIDARG;
}

}  // namespace pik
