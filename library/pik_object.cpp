/*
 * Carries calls on the control to its core by two routes. The vtable entries check their pointers
 * and forward typed values, while Invoke picks a member by DISPID and converts VARIANTs itself.
 * Both do the core's work inside Run, the one place where exceptions become an HRESULT, so nothing
 * that can throw belongs outside it. Invoke then turns a failed HRESULT into DISP_E_EXCEPTION with
 * the details in EXCEPINFO.
 */
#include "pik_object.h"

#include "dispatch_args.h"
#include "dispids.h"
#include "hresult_error.h"
#include "platform/win32/ado_data.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_variant.h"

namespace pik {

namespace {

constexpr wchar_t kPikSource[] = L"prjjPIK.PIK";

}  // namespace

// ------------------------------------------------------------------ PIK

PikObject::PikObject()
    : host_(win32::Host::ForThisThread()),
      site_([this](DISPID id) { PropertyChangedNotice(id); }),
      pik_(*host_, site_) {}

// The window goes in the destructor's body, while the site, the core and the other members are
// still alive.
PikObject::~PikObject() { DestroyFaceWindow(); }

STDMETHODIMP PikObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP PikObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  return OwnTypeInfoAt(IID__PIK, index, info);
}

STDMETHODIMP PikObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return OwnIdsOfNames(IID__PIK, names, count, ids);
}

// Only _PIK is named here, the same interface Run passes when it reports an error.
STDMETHODIMP PikObject::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID__PIK ? S_OK : S_FALSE; }

// Revision and extent are taken before the body runs, as the comparison afterwards needs the old
// values. The persistence methods use this too, so a change here reaches loading and saving.
HRESULT PikObject::Run(const std::function<void()>& f) {
  const unsigned revision = site_.Face().Revision();
  const SIZEL extent = ExtentHimetric();
  HRESULT hr = S_OK;
  try {
    f();
  } catch (const HresultError& e) {
    // An HresultError already holds its code, which goes back as it is, without a call to
    // ReportError.
    hr = e.hr;
  } catch (...) {
    hr = ReportError(rt::CurrentError(), kPikSource, IID__PIK);
  }
  // Reached after a failure too: a body may have changed the face before it raised, as a property
  // bag load does when a later entry is bad.
  FaceMayHaveChanged(revision, extent);
  return hr;
}

// Catches nothing itself, so it must be called inside Run, as both callers do.
void PikObject::SetConnection(IUnknown* object) { pik_.ActiveConnection(win32::AdoConnectionFrom(object)); }

// ---- the dual interface's own entries

STDMETHODIMP PikObject::ActiveConnection(_Connection* AdoConnection) {
  return Run([&] { SetConnection(reinterpret_cast<IUnknown*>(AdoConnection)); });
}

STDMETHODIMP PikObject::get_EmptyList(VARIANT_BOOL* r) {
  if (!r) return E_POINTER;
  return Run([&] { *r = pik_.EmptyList(); });
}

STDMETHODIMP PikObject::get_PikTitle(BSTR* r) {
  // A null pointer is refused before Run, and the result is cleared first, so a getter that fails
  // leaves the caller a null string and not an undefined one.
  if (!r) return E_POINTER;
  *r = nullptr;
  return Run([&] { *r = ToBstr(pik_.PikTitle()); });
}

STDMETHODIMP PikObject::put_PikTitle(BSTR v) {
  return Run([&] { pik_.PikTitle(FromBstr(v)); });
}

STDMETHODIMP PikObject::get_PikSQL(BSTR* r) {
  if (!r) return E_POINTER;
  *r = nullptr;
  return Run([&] { *r = ToBstr(pik_.PikSQL()); });
}

STDMETHODIMP PikObject::put_PikSQL(BSTR v) {
  return Run([&] { pik_.PikSQL(FromBstr(v)); });
}

STDMETHODIMP PikObject::get_Cancel(VARIANT_BOOL* r) {
  if (!r) return E_POINTER;
  return Run([&] { *r = pik_.Cancel(); });
}

STDMETHODIMP PikObject::get_PikHeight(short* r) {
  if (!r) return E_POINTER;
  return Run([&] { *r = pik_.PikHeight(); });
}

STDMETHODIMP PikObject::put_PikHeight(short v) {
  return Run([&] { pik_.PikHeight(v); });
}

STDMETHODIMP PikObject::get_PikWidth(short* r) {
  if (!r) return E_POINTER;
  return Run([&] { *r = pik_.PikWidth(); });
}

STDMETHODIMP PikObject::put_PikWidth(short v) {
  return Run([&] { pik_.PikWidth(v); });
}

STDMETHODIMP PikObject::get_Caption(BSTR* r) {
  if (!r) return E_POINTER;
  *r = nullptr;
  return Run([&] { *r = ToBstr(pik_.Caption()); });
}

STDMETHODIMP PikObject::put_Caption(BSTR v) {
  return Run([&] { pik_.Caption(FromBstr(v)); });
}

// The pointers follow the interface's by-reference parameters; the values are only read, and
// nothing is written back.
STDMETHODIMP PikObject::AddHeader(short* iCol, BSTR* sHeader, short* iColWidth) {
  if (!iCol || !sHeader || !iColWidth) return E_POINTER;
  return Run([&] { pik_.AddHeader(*iCol, FromBstr(*sHeader), *iColWidth); });
}

STDMETHODIMP PikObject::SelectedText(short* iCol, BSTR* r) {
  if (!iCol || !r) return E_POINTER;
  *r = nullptr;
  return Run([&] { *r = ToBstr(pik_.SelectedText(*iCol)); });
}

STDMETHODIMP PikObject::ShowPik(VARIANT_BOOL* r) {
  if (!r) return E_POINTER;
  return Run([&] { *r = pik_.ShowPik(); });
}

// ---- late binding
//
// Invoke converts its arguments itself instead of leaving that to the
// standard dispatch helper, which refuses a variant passed by reference
// where the library declares a typed reference, as scripts pass variables.

STDMETHODIMP PikObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excep, UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  static DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  // A caller may set the method and property-get bits together, so either one counts as a get.
  const bool get = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const UINT argc = params->cArgs;
  // The only named argument accepted is the DISPID_PROPERTYPUT that marks the new value of a put;
  // a get or method call may have none.
  if (params->cNamedArgs > (put ? 1u : 0u)) return DISP_E_NONAMEDARGS;
  if (put && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
    return DISP_E_PARAMNOTOPTIONAL;
  // DISPPARAMS holds arguments last to first. With three of them, arg(0) reads rgvarg[2] and
  // arg(2) reads rgvarg[0]. The index must be below argc, so each case checks the count before
  // using it.
  auto arg = [&](UINT i) -> const VARIANT& { return params->rgvarg[argc - 1 - i]; };

  win32::UniqueVariant out;
  HRESULT hr = S_OK;
  auto want = [&](UINT n) { return argc == n; };
  auto text = [&](const rt::Text& t) {
    // The type only once the text is there: a failed copy leaves it empty.
    V_BSTR(out.Get()) = ToBstr(t);
    V_VT(out.Get()) = VT_BSTR;
  };
  auto boolean = [&](rt::Boolean b) {
    V_VT(out.Get()) = VT_BOOL;
    V_BOOL(out.Get()) = b;
  };

  // Each member, the kinds of call it answers and its argument count.
  auto call = [&](auto&& body) {
    // The bodies convert their arguments inside Run, so a bad argument is reported like an error
    // of the member itself.
    hr = Run(body);
    if (FAILED(hr)) {
      FillExcepInfo(hr, excep);
      out.Out();  // a failed member answers no value
      // The member's own code has gone to FillExcepInfo by now; the caller sees only the general
      // one.
      hr = DISP_E_EXCEPTION;
    }
  };
  switch (id) {
    case kActiveConnection:
      if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
      if (!want(1)) return DISP_E_BADPARAMCOUNT;
      call([&] {
        win32::ComPtr<IUnknown> object = win32::Adopt(ArgObject(arg(0)));
        SetConnection(object.Get());
      });
      break;
    case kEmptyList:
    case kCancel:
      // A call that also carries a put bit is refused, even when a get bit is set.
      if (put || !get) return DISP_E_MEMBERNOTFOUND;
      if (!want(0)) return DISP_E_BADPARAMCOUNT;
      call([&] { boolean(id == kEmptyList ? pik_.EmptyList() : pik_.Cancel()); });
      break;
    case kAddHeader:
      if (put || !get) return DISP_E_MEMBERNOTFOUND;
      if (!want(3)) return DISP_E_BADPARAMCOUNT;
      call([&] {
        // Separate locals fix the order of conversion, which C++ leaves open for function
        // arguments: with several bad ones, the leftmost decides the error.
        rt::Int16 col = ArgInt16(arg(0));
        rt::Text header = ArgText(arg(1));
        rt::Int16 width = ArgInt16(arg(2));
        pik_.AddHeader(col, header, width);
      });
      break;
    case kSelectedText:
      if (put || !get) return DISP_E_MEMBERNOTFOUND;
      if (!want(1)) return DISP_E_BADPARAMCOUNT;
      call([&] { text(pik_.SelectedText(ArgInt16(arg(0)))); });
      break;
    case kShowPik:
      if (put || !get) return DISP_E_MEMBERNOTFOUND;
      if (!want(0)) return DISP_E_BADPARAMCOUNT;
      call([&] { boolean(pik_.ShowPik()); });
      break;
    // Other ids are looked up among the stored properties, so an entry in that table is reachable
    // here without a case of its own. When put and get bits come together, put wins.
    default: {
      const control::StoredProperty* p = control::FindStoredByDispId(id);
      if (!p) return DISP_E_MEMBERNOTFOUND;
      if (put) {
        if (!want(1)) return DISP_E_BADPARAMCOUNT;
        call([&] { pik_.SetStoredValue(control::IdOf(*p), ArgStored(p->type, arg(0))); });
      } else {
        if (!want(0)) return DISP_E_BADPARAMCOUNT;
        call([&] { ToVariant(pik_.StoredValue(control::IdOf(*p)), *out.Get()); });
      }
      break;
    }
  }
  if (argErr) *argErr = 0;
  // Detach passes ownership to the caller. With no result pointer the member has still run, and
  // its value is freed with the local variant.
  if (SUCCEEDED(hr) && result) *result = out.Detach();
  return hr;
}

}  // namespace pik
