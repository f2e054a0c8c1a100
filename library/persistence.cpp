// PIK's persistence through its container: a property bag (the control's
// ReadProperties / WriteProperties with the container's IPropertyBag), a
// stream of the control's own format (stream_format.h) and a storage that
// holds that stream. Every way runs the core's ReadProperties and
// WriteProperties, so keys, order, defaults and conversions are the core's.
#include <array>
#include <new>
#include <string>

#include "dispatch_args.h"
#include "hresult_error.h"
#include "pik_object.h"
#include "stream_format.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_excep_info.h"
#include "platform/win32/unique_variant.h"

namespace pik {

namespace {

// Failures of a stream that is not one the control can read.
constexpr HRESULT kForeignStream = STG_E_INVALIDHEADER;
constexpr HRESULT kNewerStream = STG_E_OLDDLL;
constexpr HRESULT kOlderStream = STG_E_OLDFORMAT;
constexpr HRESULT kDamagedStream = STG_E_DOCFILECORRUPT;
// The property bag's answer for a key it does not hold.
constexpr HRESULT kAbsentProperty = E_INVALIDARG;
// The stream inside a storage.
constexpr wchar_t kContentsStream[] = L"Contents";

HRESULT FaultHresult(stream::Fault f) {
  switch (f) {
    case stream::Fault::kNone: return S_OK;
    case stream::Fault::kForeign: return kForeignStream;
    case stream::Fault::kNewer: return kNewerStream;
    case stream::Fault::kOlder: return kOlderStream;
    case stream::Fault::kTruncated:
    case stream::Fault::kCorrupt: break;
  }
  return kDamagedStream;
}

std::wstring Wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// A value of the container's bag as the core takes it. A bag hands values
// in the type it stored them: sizes may come as any integer type or as text.
rt::Variant FromVariant(const VARIANT& in) {
  win32::UniqueVariant value;
  if (FAILED(VariantCopyInd(value.Get(), const_cast<VARIANT*>(&in)))) rt::Raise(rt::err::kTypeMismatch);
  VARIANT& v = *value.Get();
  switch (V_VT(&v)) {
    case VT_EMPTY: return rt::Empty{};
    case VT_I2: return V_I2(&v);
    case VT_BSTR: return FromBstr(V_BSTR(&v));
    case VT_BOOL: return static_cast<rt::Int16>(V_BOOL(&v));
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_I4:
    case VT_INT: {
      if (FAILED(VariantChangeType(&v, &v, 0, VT_I4))) rt::Raise(rt::err::kTypeMismatch);
      return static_cast<std::int32_t>(V_I4(&v));
    }
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: {
      // Beyond 32 bits as a double: the core's conversion gives the
      // overflow a size beyond 16 bits deserves.
      if (FAILED(VariantChangeType(&v, &v, 0, VT_R8))) rt::Raise(rt::err::kTypeMismatch);
      return V_R8(&v);
    }
    default: break;
  }
  if (FAILED(VariantChangeType(&v, &v, 0, VT_BSTR))) rt::Raise(rt::err::kTypeMismatch);
  return FromBstr(V_BSTR(&v));
}

// The container's property bag as the core's PropertyBag. Every value is
// written, also one equal to its default, so that the bag holds the whole
// state; an absent key reads as the default.
class ContainerBag : public host::PropertyBag {
 public:
  ContainerBag(IPropertyBag* bag, IErrorLog* log) : bag_(bag), log_(log) {}

  rt::Variant ReadProperty(std::string_view name, const rt::Variant& defaultValue) override {
    lastKey_ = Wide(name);
    win32::UniqueVariant v;  // VT_EMPTY: the bag hands the value in its own type
    HRESULT hr = bag_->Read(lastKey_.c_str(), v.Get(), log_);
    if (hr == kAbsentProperty) return defaultValue;
    if (FAILED(hr)) throw HresultError{hr};
    if (v.Type() == VT_EMPTY) return defaultValue;
    return FromVariant(*v.Get());
  }

  void WriteProperty(std::string_view name, const rt::Variant& value, const rt::Variant&) override {
    win32::UniqueVariant v;
    ToVariant(value, *v.Get());
    HRESULT hr = bag_->Write(Wide(name).c_str(), v.Get());
    if (FAILED(hr)) throw HresultError{hr};
  }

  // The key whose value the core was converting when a read failed.
  const std::wstring& LastKey() const { return lastKey_; }

 private:
  IPropertyBag* bag_;
  IErrorLog* log_;
  std::wstring lastKey_;
};

// The values of a stream as a bag for the core, and what the core writes,
// collected for a stream.
class ValuesBag : public host::PropertyBag {
 public:
  ValuesBag() = default;
  explicit ValuesBag(const stream::Values& v) : values_(v), held_(true) {}

  rt::Variant ReadProperty(std::string_view name, const rt::Variant& defaultValue) override {
    const control::StoredProperty* p = ByKey(name);
    return p && held_ ? values_[Index(*p)] : defaultValue;
  }
  void WriteProperty(std::string_view name, const rt::Variant& value, const rt::Variant&) override {
    const control::StoredProperty* p = ByKey(name);
    if (!p) throw HresultError{E_UNEXPECTED};
    values_[Index(*p)] = value;
    written_[Index(*p)] = true;
  }

  // What the core wrote, as the stream's values. A value missing or of
  // another type than its property's would make a stream the control
  // cannot read back.
  stream::Values Values() const {
    for (const control::StoredProperty& p : control::kStoredProperties) {
      const rt::Variant& v = values_[Index(p)];
      const bool typed = p.type == control::StoredType::kText ? std::holds_alternative<rt::Text>(v)
                                                              : std::holds_alternative<rt::Int16>(v);
      if (!written_[Index(p)] || !typed) throw HresultError{E_UNEXPECTED};
    }
    return values_;
  }

 private:
  static const control::StoredProperty* ByKey(std::string_view key) {
    for (const control::StoredProperty& p : control::kStoredProperties)
      if (p.bagKey == key) return &p;
    return nullptr;
  }
  static std::size_t Index(const control::StoredProperty& p) { return static_cast<std::size_t>(control::IdOf(p)); }

  stream::Values values_;
  std::array<bool, control::kStoredCount> written_{};
  bool held_ = false;
};

// Tells the container's error log which entry failed and why; the error
// info stays set for the caller as well.
void LogError(IErrorLog* log, const std::wstring& key, HRESULT hr) {
  win32::UniqueExcepInfo info;
  info.Get()->scode = hr;
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.Out()) == S_OK && error) {
    error->GetDescription(&info.Get()->bstrDescription);
    error->GetSource(&info.Get()->bstrSource);
  }
  log->AddError(key.c_str(), info.Get());
  if (error) SetErrorInfo(0, error.Get());
}

}  // namespace

// ---------------------------------------------------------------- common

STDMETHODIMP PikObject::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PIK;
  return S_OK;
}

STDMETHODIMP PikObject::IsDirty() { return site_.Dirty() ? S_OK : S_FALSE; }

HRESULT PikObject::Initialise() {
  // A control is placed new once; its values are those it was made with.
  if (initialised_) return E_UNEXPECTED;
  initialised_ = true;
  site_.SetDirty(false);
  return S_OK;
}

STDMETHODIMP PikObject::InitNew() { return Initialise(); }

// ---------------------------------------------------------------- stream

HRESULT PikObject::LoadValues(IStream* s) {
  std::uint8_t header[stream::kHeaderSize];
  ULONG got = 0;
  HRESULT hr = s->Read(header, sizeof header, &got);
  if (FAILED(hr)) return hr;
  if (got != sizeof header) return FaultHresult(stream::Fault::kTruncated);
  std::uint32_t size = 0;
  if (stream::Fault f = stream::ReadHeader(header, size); f != stream::Fault::kNone) return FaultHresult(f);

  stream::Values values;
  try {
    std::vector<std::uint8_t> payload(size);
    got = 0;
    if (size > 0) {
      hr = s->Read(payload.data(), size, &got);
      if (FAILED(hr)) return hr;
    }
    if (got != size) return FaultHresult(stream::Fault::kTruncated);
    if (stream::Fault f = stream::ReadPayload(payload, values); f != stream::Fault::kNone) return FaultHresult(f);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Checked whole; only now is the control changed.
  ValuesBag bag(values);
  return Run([&] { pik_.ReadProperties(bag); });
}

HRESULT PikObject::SaveValues(IStream* s) {
  std::vector<std::uint8_t> bytes;
  HRESULT hr = Run([&] {
    ValuesBag bag;
    pik_.WriteProperties(bag);
    bytes = stream::Encode(bag.Values());
  });
  if (FAILED(hr)) return hr;
  ULONG written = 0;
  hr = s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP PikObject::Load(LPSTREAM s) {
  if (!s) return E_POINTER;
  HRESULT hr = LoadValues(s);
  if (SUCCEEDED(hr)) {
    initialised_ = true;
    site_.SetDirty(false);
  }
  return hr;
}

STDMETHODIMP PikObject::Save(LPSTREAM s, BOOL clearDirty) {
  if (!s) return E_POINTER;
  HRESULT hr = SaveValues(s);
  if (SUCCEEDED(hr) && clearDirty) site_.SetDirty(false);
  if (SUCCEEDED(hr) && adviseHolder_) adviseHolder_->SendOnSave();
  return hr;
}

STDMETHODIMP PikObject::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  std::size_t n = 0;
  HRESULT hr = Run([&] {
    ValuesBag bag;
    pik_.WriteProperties(bag);
    n = stream::Encode(bag.Values()).size();
  });
  size->QuadPart = SUCCEEDED(hr) ? n : 0;
  return hr;
}

// ---------------------------------------------------------- property bag

STDMETHODIMP PikObject::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  ContainerBag container(bag, log);
  // As the core reads: the entries before a bad one are applied.
  HRESULT hr = Run([&] { pik_.ReadProperties(container); });
  if (FAILED(hr)) {
    site_.SetDirty(true);
    if (log) LogError(log, container.LastKey(), hr);
    return hr;
  }
  initialised_ = true;
  site_.SetDirty(false);
  return S_OK;
}

STDMETHODIMP PikObject::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  ContainerBag container(bag, nullptr);
  HRESULT hr = Run([&] { pik_.WriteProperties(container); });
  if (SUCCEEDED(hr) && clearDirty) site_.SetDirty(false);
  return hr;
}

// --------------------------------------------------------------- storage

STDMETHODIMP PikObject::InitNew(IStorage* storage) {
  if (!storage) return E_POINTER;
  return Initialise();
}

STDMETHODIMP PikObject::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> s;
  HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Out());
  if (FAILED(hr)) return hr;
  return Load(s.Get());
}

STDMETHODIMP PikObject::Save(IStorage* storage, BOOL sameAsLoad) {
  if (!storage) return E_POINTER;
  HRESULT hr = WriteClassStg(storage, CLSID_PIK);
  if (FAILED(hr)) return hr;
  ComPtr<IStream> s;
  hr = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Out());
  if (FAILED(hr)) return hr;
  return Save(s.Get(), sameAsLoad);
}

STDMETHODIMP PikObject::SaveCompleted(IStorage* storage) {
  // Saved as another storage that the container now keeps: clean too.
  if (storage) site_.SetDirty(false);
  return S_OK;
}

STDMETHODIMP PikObject::HandsOffStorage() {
  // The control keeps no storage open between calls.
  return S_OK;
}

}  // namespace pik
