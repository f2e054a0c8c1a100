// Conversions between automation variants and the core's values, and the
// hand-over of a core error to an automation caller.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "runtime/rt.h"

namespace pik {

// Arguments may come by value or by reference, also as a reference to a
// variant (what a script passes for a variable). Each raises the core's
// error 13 for a value of the wrong kind and 6 for one out of range.
rt::Int16 ArgInt16(const VARIANT& arg);
rt::Text ArgText(const VARIANT& arg);
// An object reference, or null for Nothing; IUnknown of the object, AddRef'd.
IUnknown* ArgObject(const VARIANT& arg);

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
