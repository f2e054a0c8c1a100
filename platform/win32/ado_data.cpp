#include "platform/win32/ado_data.h"

#include <cstring>
#include <string>
#include <vector>

namespace win32 {

namespace {

// ADO's interface and class ids (fixed since ADO 2.0).
const IID kIID_Connection = {0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID kCLSID_Recordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

[[noreturn]] void Throw(HRESULT hr, const EXCEPINFO* info) { throw ErrorFromHresult(hr, info); }

DISPID IdOf(IDispatch* d, const wchar_t* name) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) Throw(hr, nullptr);
  return id;
}

// One dispatch call; `args` in call order. Raises the callee's error.
void Invoke(IDispatch* d, DISPID id, WORD kind, std::vector<VARIANT> args, VARIANT* result) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                       static_cast<UINT>(reversed.size()), 0};
  DISPID put = DISPID_PROPERTYPUT;
  if (kind == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO info;
  std::memset(&info, 0, sizeof info);
  UINT argErr = 0;
  HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, &info, &argErr);
  if (FAILED(hr)) {
    if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    rt::Error e = ErrorFromHresult(hr, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    throw e;
  }
}

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}
VARIANT I2(SHORT v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I2;
  V_I2(&x) = v;
  return x;
}

IDispatch* TakeDispatch(VARIANT& v) {
  if (V_VT(&v) != VT_DISPATCH || !V_DISPATCH(&v)) rt::Raise(rt::err::kObjectNotSet);
  IDispatch* d = V_DISPATCH(&v);
  d->AddRef();
  return d;
}

std::int64_t ToInteger(VARIANT& v) {
  Var n;
  HRESULT hr = VariantChangeType(&n.v, &v, 0, VT_I8);
  if (FAILED(hr)) Throw(hr, nullptr);
  return V_I8(&n.v);
}

class Field : public host::Field {
 public:
  explicit Field(IDispatch* field) : field_(field), value_(IdOf(field, L"Value")) {}
  ~Field() override { field_->Release(); }

  rt::Text Name() const override {
    Var r;
    Invoke(field_, IdOf(field_, L"Name"), DISPATCH_PROPERTYGET, {}, &r.v);
    return Text(r.v);
  }

  std::optional<rt::Text> Value() const override {
    Var r;
    Invoke(field_, value_, DISPATCH_PROPERTYGET, {}, &r.v);
    if (V_VT(&r.v) == VT_NULL) return std::nullopt;
    return Text(r.v);
  }

 private:
  static rt::Text Text(VARIANT& v) {
    if (V_VT(&v) == VT_EMPTY) return {};
    if (V_VT(&v) != VT_BSTR) {
      HRESULT hr = VariantChangeType(&v, &v, VARIANT_ALPHABOOL, VT_BSTR);
      if (FAILED(hr)) Throw(hr, nullptr);
    }
    BSTR b = V_BSTR(&v);
    return b ? rt::Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : rt::Text();
  }

  IDispatch* field_;
  DISPID value_;
};

class Fields : public host::Fields {
 public:
  explicit Fields(IDispatch* fields) : fields_(fields), item_(IdOf(fields, L"Item")) {}
  ~Fields() override { fields_->Release(); }

  std::int32_t Count() const override {
    Var r;
    Invoke(fields_, IdOf(fields_, L"Count"), DISPATCH_PROPERTYGET, {}, &r.v);
    std::int64_t n = ToInteger(r.v);
    if (n < INT32_MIN || n > INT32_MAX) rt::Raise(rt::err::kOverflow);
    return static_cast<std::int32_t>(n);
  }

  // Field objects stay bound to their column while the cursor moves, so
  // each is fetched once.
  host::Field& Item(rt::Int16 index) override {
    if (index >= 0 && static_cast<size_t>(index) < cache_.size() && cache_[index]) return *cache_[index];
    Var r;
    Invoke(fields_, item_, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {I2(index)}, &r.v);
    auto field = std::make_unique<Field>(TakeDispatch(r.v));
    if (index < 0) throw rt::Error(rt::err::kSubscriptOutOfRange);
    if (static_cast<size_t>(index) >= cache_.size()) cache_.resize(index + 1);
    cache_[index] = std::move(field);
    return *cache_[index];
  }

 private:
  IDispatch* fields_;
  DISPID item_;
  std::vector<std::unique_ptr<Field>> cache_;
};

class Recordset : public host::Recordset {
 public:
  explicit Recordset(IDispatch* rs) : rs_(rs) {}
  ~Recordset() override {
    fields_.reset();
    rs_->Release();  // the last reference closes a recordset still open
  }

  void SetCursorLocation(std::int32_t location) override {
    Invoke(rs_, IdOf(rs_, L"CursorLocation"), DISPATCH_PROPERTYPUT, {I4(location)}, nullptr);
  }

  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override {
    VARIANT src;
    VariantInit(&src);
    V_VT(&src) = VT_BSTR;
    V_BSTR(&src) = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(source.data()),
                                     static_cast<UINT>(source.size()));
    VARIANT conn;
    VariantInit(&conn);
    auto* ado = dynamic_cast<AdoConnection*>(connection.get());
    if (ado && ado->Dispatch()) {
      V_VT(&conn) = VT_DISPATCH;
      V_DISPATCH(&conn) = ado->Dispatch();  // borrowed for the call
    } else {
      // An unset connection goes as a missing argument: the recordset then
      // has no connection and refuses to open, where some recordsets would
      // follow a null object reference instead.
      V_VT(&conn) = VT_ERROR;
      V_ERROR(&conn) = DISP_E_PARAMNOTFOUND;
    }
    try {
      Invoke(rs_, IdOf(rs_, L"Open"), DISPATCH_METHOD, {src, conn, I4(cursorType), I4(lockType), I4(options)},
             nullptr);
    } catch (...) {
      SysFreeString(V_BSTR(&src));
      throw;
    }
    SysFreeString(V_BSTR(&src));
  }

  host::Fields& GetFields() override {
    if (!fields_) {
      Var r;
      Invoke(rs_, IdOf(rs_, L"Fields"), DISPATCH_PROPERTYGET, {}, &r.v);
      fields_ = std::make_unique<Fields>(TakeDispatch(r.v));
    }
    return *fields_;
  }

  std::int32_t RecordCount() override {
    Var r;
    Invoke(rs_, IdOf(rs_, L"RecordCount"), DISPATCH_PROPERTYGET, {}, &r.v);
    // 32-bit in ADO 2.0; later versions and 64-bit hosts answer 64 bits.
    std::int64_t n = ToInteger(r.v);
    if (n < INT32_MIN || n > INT32_MAX) rt::Raise(rt::err::kOverflow);
    return static_cast<std::int32_t>(n);
  }

  void MoveFirst() override { Call(L"MoveFirst", moveFirst_); }
  void MoveNext() override { Call(L"MoveNext", moveNext_); }
  void Close() override { Call(L"Close", close_); }

 private:
  void Call(const wchar_t* name, DISPID& cached) {
    if (cached == DISPID_UNKNOWN) cached = IdOf(rs_, name);
    Invoke(rs_, cached, DISPATCH_METHOD, {}, nullptr);
  }

  IDispatch* rs_;
  std::unique_ptr<Fields> fields_;
  DISPID moveFirst_ = DISPID_UNKNOWN, moveNext_ = DISPID_UNKNOWN, close_ = DISPID_UNKNOWN;
};

}  // namespace

AdoConnection::AdoConnection(IDispatch* connection) : connection_(connection) {
  if (connection_) connection_->AddRef();
}
AdoConnection::~AdoConnection() {
  if (connection_) connection_->Release();
}

host::ConnectionRef AdoConnectionFrom(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* probe = nullptr;
  if (FAILED(object->QueryInterface(kIID_Connection, reinterpret_cast<void**>(&probe))))
    rt::Raise(rt::err::kTypeMismatch);
  probe->Release();
  IDispatch* d = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))))
    rt::Raise(rt::err::kTypeMismatch);
  auto conn = std::make_shared<AdoConnection>(d);
  d->Release();
  return conn;
}

std::unique_ptr<host::Recordset> AdoDataAccess::CreateRecordset() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"ADODB.Recordset", &clsid))) clsid = kCLSID_Recordset;
  IDispatch* rs = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&rs));
  if (FAILED(hr)) throw ErrorFromHresult(hr, nullptr);
  return std::make_unique<Recordset>(rs);
}

rt::Error ErrorFromHresult(HRESULT hr, const EXCEPINFO* info) {
  HRESULT code = hr;
  if (hr == DISP_E_EXCEPTION && info) code = info->scode ? info->scode : static_cast<HRESULT>(info->wCode);
  std::int32_t number = static_cast<std::int32_t>(code);
  if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x800A0000u) number = code & 0xFFFF;
  rt::Text description;
  if (info && info->bstrDescription)
    description.assign(reinterpret_cast<const char16_t*>(info->bstrDescription),
                       SysStringLen(info->bstrDescription));
  if (description.empty()) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (n && text) {
      while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) --n;
      description.assign(reinterpret_cast<const char16_t*>(text), n);
    }
    if (text) LocalFree(text);
  }
  if (description.empty()) return rt::Error(number);
  return rt::Error(number, description);
}

}  // namespace win32
