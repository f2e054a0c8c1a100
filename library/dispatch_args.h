// Conversions between automation variants and the core's values, and the
// hand-over of a core error to an automation caller.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "control/stored_properties.h"
#include "runtime/rt.h"

namespace pik {

// Arguments may come by value or by reference, also as a reference to a
// variant (what a script passes for a variable). Each raises the core's
// error 13 for a value of the wrong kind and 6 for one out of range.
rt::Int16 ArgInt16(const VARIANT& arg);
rt::Text ArgText(const VARIANT& arg);
// An object reference, or null for Nothing; IUnknown of the object, AddRef'd.
IUnknown* ArgObject(const VARIANT& arg);

// A stored property's argument in the property's type.
rt::Variant ArgStored(control::StoredType type, const VARIANT& arg);

// A core value as an automation variant, into an empty `out`: a text as a
// BSTR, each number in its own type. Raises error 7 for a text without
// memory, `out` staying empty.
void ToVariant(const rt::Variant& in, VARIANT& out);

BSTR ToBstr(const rt::Text& text);
rt::Text FromBstr(BSTR b);

// HRESULT of an error number raised by a member: 0x800A0000 + number.
HRESULT ErrorHresult(std::int32_t number);

// Publishes `e` through the standard error-info mechanism and answers its
// HRESULT (E_OUTOFMEMORY for error 7, or when the publishing itself runs
// out of memory); `source` names the raising class. Never throws.
HRESULT ReportError(const rt::Error& e, const wchar_t* source, REFIID iid) noexcept;

// Fills an EXCEPINFO from the error info that a failed call left behind.
void FillExcepInfo(HRESULT hr, EXCEPINFO* info);

}  // namespace pik
