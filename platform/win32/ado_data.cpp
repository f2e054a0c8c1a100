/*
 * Wraps ADO recordsets, reached through late-bound IDispatch calls, in the host's recordset,
 * fields and field interfaces. A recordset is created, opened on a source and a connection, and
 * then hands out its fields object, which hands out the single fields. IdOf turns a member name
 * into a dispatch id and Invoke makes the call with it; ids that are needed for row after row are
 * kept. A failing HRESULT leaves as an rt::Error built by ErrorFromHresult, so callers handle
 * exceptions, not return codes.
 */
#include "platform/win32/ado_data.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "host/field_records.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_excep_info.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_variant.h"

namespace win32 {

namespace {

// ADO's interface and class ids (fixed since ADO 2.0).
const IID kIID_Connection = {0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID kCLSID_Recordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

[[noreturn]] void Throw(HRESULT hr, const EXCEPINFO* info) { throw ErrorFromHresult(hr, info); }

// GetIDsOfNames takes non-const strings but does not write to them, hence the cast. An unknown
// name raises here, before a call is made with it.
DISPID IdOf(IDispatch* d, const wchar_t* name) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) Throw(hr, nullptr);
  return id;
}

// One dispatch call; `args` in call order, borrowed for the call. Raises the
// callee's error.
void Invoke(IDispatch* d, DISPID id, WORD kind, std::initializer_list<const UniqueVariant*> args,
            VARIANT* result) {
  std::vector<VARIANT> reversed;
  reversed.reserve(args.size());
  // IDispatch wants the last argument first: for Open, source, connection, cursor, lock, options
  // go out as options, lock, cursor, connection, source. The VARIANTs are copied bit by bit and
  // not cleared here, so the caller's UniqueVariants go on owning what they hold and must outlive
  // the call.
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) reversed.push_back(*(*it)->Get());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()),
                       0};
  DISPID put = DISPID_PROPERTYPUT;
  // Automation requires the new value of a property put to be a named argument with this special
  // id.
  if (kind == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UniqueExcepInfo info;
  UINT argErr = 0;
  HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, info.Get(), &argErr);
  if (FAILED(hr)) {
    // With DISP_E_EXCEPTION the callee may leave the details to a callback, so they must be
    // completed before Throw reads the description.
    if (hr == DISP_E_EXCEPTION) info.FillDeferred();
    Throw(hr, info.Get());
  }
}

// Refuses a null reference as well as a value of another type, because the wrappers call through
// the pointer in their constructors.
ComPtr<IDispatch> DispatchOf(const UniqueVariant& v) {
  if (v.Type() != VT_DISPATCH || !V_DISPATCH(v.Get())) rt::Raise(rt::err::kObjectNotSet);
  return ComPtr<IDispatch>(V_DISPATCH(v.Get()));
}

// Goes through 64 bits so that the caller can check the range before narrowing; `v` itself is left
// unconverted.
std::int64_t ToInteger(UniqueVariant& v) {
  UniqueVariant n;
  HRESULT hr = VariantChangeType(n.Get(), v.Get(), 0, VT_I8);
  if (FAILED(hr)) Throw(hr, nullptr);
  return V_I8(n.Get());
}

class Field : public host::Field {
 public:
  // The reference is owned before the name lookup, which may raise.
  explicit Field(ComPtr<IDispatch> field) : field_(std::move(field)), value_(IdOf(field_.Get(), L"Value")) {}

  rt::Text Name() const override {
    UniqueVariant r;
    Invoke(field_.Get(), IdOf(field_.Get(), L"Name"), DISPATCH_PROPERTYGET, {}, r.Out());
    return Text(r);
  }

  std::optional<rt::Text> Value() const override {
    UniqueVariant r;
    Invoke(field_.Get(), value_, DISPATCH_PROPERTYGET, {}, r.Out());
    // A database null becomes nullopt, while VT_EMPTY becomes an empty text in Text.
    if (r.Type() == VT_NULL) return std::nullopt;
    return Text(r);
  }

 private:
  // Converts in place, so `v` no longer holds its original type afterwards. VARIANT_ALPHABOOL
  // makes booleans "True" or "False" where they would otherwise read "-1" or "0".
  static rt::Text Text(UniqueVariant& v) {
    if (v.Type() == VT_EMPTY) return {};
    if (v.Type() != VT_BSTR) {
      HRESULT hr = VariantChangeType(v.Get(), v.Get(), VARIANT_ALPHABOOL, VT_BSTR);
      if (FAILED(hr)) Throw(hr, nullptr);
    }
    BSTR b = V_BSTR(v.Get());
    // A null BSTR is a valid empty string. The length comes from the BSTR, so embedded null
    // characters are kept.
    return b ? rt::Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : rt::Text();
  }

  // Must stay declared before the id, whose initializer already calls through this pointer.
  ComPtr<IDispatch> field_;
  DISPID value_;
};

class Fields : public host::Fields {
 public:
  explicit Fields(ComPtr<IDispatch> fields) : fields_(std::move(fields)), item_(IdOf(fields_.Get(), L"Item")) {}

  std::int32_t Count() const override {
    UniqueVariant r;
    Invoke(fields_.Get(), IdOf(fields_.Get(), L"Count"), DISPATCH_PROPERTYGET, {}, r.Out());
    std::int64_t n = ToInteger(r);
    if (n < INT32_MIN || n > INT32_MAX) rt::Raise(rt::err::kOverflow);
    return static_cast<std::int32_t>(n);
  }

  // Field objects stay bound to their column while the cursor moves, so
  // each is fetched once.
  host::Field& Item(rt::Int16 index) override {
    // An index that is not cached, even a negative one, is passed on to ADO, so a bad index
    // normally raises ADO's own error. The check for negative values further down keeps the cache
    // from being indexed with one if the call succeeds.
    if (index >= 0 && static_cast<size_t>(index) < cache_.size() && cache_[index]) return *cache_[index];
    UniqueVariant r;
    UniqueVariant i = UniqueVariant::I2(index);
    Invoke(fields_.Get(), item_, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&i}, r.Out());
    auto field = std::make_unique<Field>(DispatchOf(r));
    if (index < 0) throw rt::Error(rt::err::kSubscriptOutOfRange);
    // Grows just far enough, with null entries for fields not fetched yet: index 3 on an empty
    // cache makes four slots, 0 to 2 null. The fields live behind unique_ptr, so references handed
    // out earlier survive the resize.
    if (static_cast<size_t>(index) >= cache_.size()) cache_.resize(index + 1);
    cache_[index] = std::move(field);
    return *cache_[index];
  }

 private:
  ComPtr<IDispatch> fields_;
  DISPID item_;
  std::vector<std::unique_ptr<Field>> cache_;
};

class Recordset : public host::Recordset {
 public:
  explicit Recordset(ComPtr<IDispatch> rs) : rs_(std::move(rs)) {}
  // The fields go first; the last reference closes a recordset still open.
  ~Recordset() override { fields_.reset(); }

  void SetCursorLocation(std::int32_t location) override {
    UniqueVariant v = UniqueVariant::I4(location);
    Invoke(rs_.Get(), IdOf(rs_.Get(), L"CursorLocation"), DISPATCH_PROPERTYPUT, {&v}, nullptr);
  }

  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override {
    UniqueBstr text(source.data(), source.size());
    if (!text) rt::Raise(rt::err::kOutOfMemory);
    UniqueVariant src = UniqueVariant::Text(std::move(text));
    // The cast also gives null for a connection of another kind, which is then treated like an
    // unset one.
    auto* ado = dynamic_cast<AdoConnection*>(connection.get());
    // An unset connection goes as a missing argument: the recordset then
    // has no connection and refuses to open, where some recordsets would
    // follow a null object reference instead.
    UniqueVariant conn =
        ado && ado->Dispatch() ? UniqueVariant::Object(ado->Dispatch()) : UniqueVariant::Missing();
    UniqueVariant cursor = UniqueVariant::I4(cursorType), lock = UniqueVariant::I4(lockType),
                  opts = UniqueVariant::I4(options);
    Invoke(rs_.Get(), IdOf(rs_.Get(), L"Open"), DISPATCH_METHOD, {&src, &conn, &cursor, &lock, &opts}, nullptr);
    // Reached only when Open succeeded; a failure raises above and leaves the record store as it
    // was.
    records_.Reset();
  }

  host::Fields& GetFields() override {
    // Fetched on first use; the reference returned is owned by this recordset and ends with it.
    if (!fields_) {
      UniqueVariant r;
      Invoke(rs_.Get(), IdOf(rs_.Get(), L"Fields"), DISPATCH_PROPERTYGET, {}, r.Out());
      fields_ = std::make_unique<Fields>(DispatchOf(r));
    }
    return *fields_;
  }

  std::int32_t RecordCount() override {
    UniqueVariant r;
    Invoke(rs_.Get(), IdOf(rs_.Get(), L"RecordCount"), DISPATCH_PROPERTYGET, {}, r.Out());
    // 32-bit in ADO 2.0; later versions and 64-bit hosts answer 64 bits.
    std::int64_t n = ToInteger(r);
    // Raises instead of cutting off high bits: 4294967295 would turn into -1, which is ADO's
    // answer for an unknown count.
    if (n < INT32_MIN || n > INT32_MAX) rt::Raise(rt::err::kOverflow);
    return static_cast<std::int32_t>(n);
  }

  void MoveFirst() override { Call(L"MoveFirst", moveFirst_); }
  void MoveNext() override { Call(L"MoveNext", moveNext_); }
  void Close() override { Call(L"Close", close_); }
  // ADO hands out one value at a time: each record is read whole into a
  // store the list shares.
  host::Record CurrentRecord() override { return records_.Read(GetFields()); }

 private:
  // DISPID_UNKNOWN marks an id not looked up yet. If the lookup raises, the mark stays and the
  // next call tries again. `cached` must be the member belonging to `name`.
  void Call(const wchar_t* name, DISPID& cached) {
    if (cached == DISPID_UNKNOWN) cached = IdOf(rs_.Get(), name);
    Invoke(rs_.Get(), cached, DISPATCH_METHOD, {}, nullptr);
  }

  ComPtr<IDispatch> rs_;
  std::unique_ptr<Fields> fields_;
  host::FieldRecords records_;
  DISPID moveFirst_ = DISPID_UNKNOWN, moveNext_ = DISPID_UNKNOWN, close_ = DISPID_UNKNOWN;
};

}  // namespace

// A null object gives a null connection. Otherwise the first query only proves that the object is
// an ADO connection; the IDispatch from the second is what is kept and called.
host::ConnectionRef AdoConnectionFrom(IUnknown* object) {
  if (!object) return nullptr;
  ComPtr<IUnknown> probe;
  if (FAILED(object->QueryInterface(kIID_Connection, probe.OutVoid()))) rt::Raise(rt::err::kTypeMismatch);
  ComPtr<IDispatch> d;
  if (FAILED(object->QueryInterface(IID_IDispatch, d.OutVoid()))) rt::Raise(rt::err::kTypeMismatch);
  return std::make_shared<AdoConnection>(std::move(d));
}

std::unique_ptr<host::Recordset> AdoDataAccess::CreateRecordset() {
  CLSID clsid;
  // The registered ProgID decides which class is created; the fixed id serves when that lookup
  // fails. The calling thread must have COM initialized.
  if (FAILED(CLSIDFromProgID(L"ADODB.Recordset", &clsid))) clsid = kCLSID_Recordset;
  ComPtr<IDispatch> rs;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, rs.OutVoid());
  if (FAILED(hr)) throw ErrorFromHresult(hr, nullptr);
  return std::make_unique<Recordset>(std::move(rs));
}

rt::Error ErrorFromHresult(HRESULT hr, const EXCEPINFO* info) {
  HRESULT code = hr;
  // The callee's own code replaces the generic DISP_E_EXCEPTION; a callee fills either scode or
  // wCode.
  if (hr == DISP_E_EXCEPTION && info) code = info->scode ? info->scode : static_cast<HRESULT>(info->wCode);
  std::int32_t number = static_cast<std::int32_t>(code);
  // Codes of the form 0x800Annnn carry a plain error number in the low word: 0x800A0BB9 becomes
  // 3001. Others keep all 32 bits, so 0x80004005 becomes -2147467259.
  if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x800A0000u) number = code & 0xFFFF;
  rt::Text description;
  if (info && info->bstrDescription)
    description.assign(reinterpret_cast<const char16_t*>(info->bstrDescription),
                       SysStringLen(info->bstrDescription));
  if (description.empty()) {
    UniqueLocal buffer;
    // With ALLOCATE_BUFFER the function stores a pointer to memory it allocates, hence the cast of
    // a pointer's address; `buffer` owns that memory. Inserts are ignored because no arguments are
    // passed for them. The lookup takes the full code, not the shortened number.
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(buffer.Out()), 0, nullptr);
    const auto* text = static_cast<const wchar_t*>(buffer.Get());
    // System messages end with a line break, which is trimmed: "Access is denied." comes as 19
    // characters and is kept as 17.
    if (n && text) {
      while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) --n;
      description.assign(reinterpret_cast<const char16_t*>(text), n);
    }
  }
  if (description.empty()) return rt::Error(number);
  return rt::Error(number, description);
}

}  // namespace win32
