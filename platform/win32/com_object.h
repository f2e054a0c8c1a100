// IUnknown for COM objects of our own, written once: QueryInterface answers
// from the object's table of interfaces, and the reference count either
// belongs to the object (ComObject, deleted when the count falls to zero)
// or to the object it lives in (ComPart, e.g. a control's connection
// point).
//
//   class Sink final : public win32::ComObject<win32::Interface<IPropertyNotifySink, IID_IPropertyNotifySink>> {
//     ...
//   };
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace win32 {

// One row of an object's interface table: the base interface `I` of the
// object, handed out for each of `ids`. IID_IUnknown is answered with the
// first row's interface, so that every query for it gives the same pointer.
template <class I, const IID&... ids>
struct Interface {
  using Type = I;
  static bool Answers(REFIID riid) { return ((riid == ids) || ...); }
};

namespace detail {

template <class First, class...>
struct FirstOf {
  using Type = typename First::Type;
};

template <class... Rows, class Self>
void* FindInterface(Self* self, REFIID riid) {
  if (riid == IID_IUnknown) return static_cast<typename FirstOf<Rows...>::Type*>(self);
  void* found = nullptr;
  ((Rows::Answers(riid) && (found = static_cast<typename Rows::Type*>(self)) != nullptr) || ...);
  return found;
}

}  // namespace detail

// An object that counts its own references; it starts with one, the
// creator's (adopt it: win32::Adopt(new X)).
template <class... Rows>
class ComObject : public Rows::Type... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = detail::FindInterface<Rows...>(this, riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A part of another object that hands out pointers to the part: it answers
// its own interfaces and counts on its owner, which it must not outlive.
template <class... Rows>
class ComPart : public Rows::Type... {
 public:
  explicit ComPart(IUnknown& owner) : owner_(owner) {}
  ComPart(const ComPart&) = delete;
  ComPart& operator=(const ComPart&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = detail::FindInterface<Rows...>(this, riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

 protected:
  ~ComPart() = default;

 private:
  IUnknown& owner_;
};

}  // namespace win32
