// The runtime semantics that every other module relies on: 16-bit Booleans,
// texts of 16-bit characters, checked 16-bit integers, dynamic arrays with
// run-time bounds, numbered errors and the text conversions. Everything that
// must behave exactly like the control's automation contract lives here and
// nowhere else.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/export.h"

// The whole runtime is every library's contract: all of it is shown.
namespace PIK_API rt {

// ---------------------------------------------------------------- Booleans
// Automation Booleans are 16 bits wide: True is -1 (all bits set), False 0.
using Boolean = std::int16_t;
inline constexpr Boolean True = -1;
inline constexpr Boolean False = 0;
constexpr Boolean ToBoolean(bool b) { return b ? True : False; }

// ------------------------------------------------------------------- Texts
// A counted string of 16-bit characters; the empty text has length 0.
using Text = std::u16string;

// UTF-8 proper, for what leaves the program: a lone surrogate becomes
// U+FFFD, and so does every malformed byte.
Text FromUtf8(std::string_view utf8);
// The same into `out`, reusing its room.
void AssignFromUtf8(Text& out, std::string_view utf8);
std::string ToUtf8(const Text& text);
// For writing UTF-8 into storage of the caller's: the length first, then
// the bytes (exactly that many) from `out` on.
std::size_t Utf8Length(const Text& text);
void WriteUtf8(const Text& text, char* out);
// One code point appended in the same form (a surrogate code point in its
// generalized 3-byte form, as WriteWtf8 writes it).
void AppendUtf8(std::string& out, char32_t codePoint);
// `text` in UTF-8 after `out`'s bytes, as ToUtf8 writes it.
void AppendUtf8(std::string& out, std::u16string_view text);

// The generalized form (WTF-8) that stores keep texts in: a lone surrogate
// is written as its own 3-byte sequence, so every text comes back unit for
// unit. Malformed bytes still decode to one U+FFFD each.
Text FromWtf8(std::string_view bytes);
void AssignFromWtf8(Text& out, std::string_view bytes);
std::string ToWtf8(std::u16string_view text);
std::size_t Wtf8Length(std::u16string_view text);
void WriteWtf8(std::u16string_view text, char* out);
// True when the bytes are exactly what WriteWtf8 makes of their decoding, so
// they can be kept as they are instead of going through 16-bit units.
bool IsExactWtf8(std::string_view bytes);
// One character read from the bytes or the units at `at`: its code point
// and how many bytes or units it took, for those who walk a text themselves
// (a terminal drawing it). What is no character there (a byte that starts
// no sequence, a sequence cut short, an overlong form, a value past
// U+10FFFF, an encoded surrogate unless `surrogates` asks for the
// generalized form, a lone surrogate unit) reads as U+FFFD taking one byte
// or unit, as in the conversions above.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;
struct Decoded {
  char32_t codePoint;
  std::size_t length;
};
Decoded DecodeUtf8(std::string_view s, std::size_t at, bool surrogates = false);
Decoded DecodeUtf16(std::u16string_view s, std::size_t at);

// ------------------------------------------------------------------ Errors
namespace err {
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInternal = 51;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidPropertyValue = 380;
}  // namespace err

// An error as the automation caller sees it: a number and a description.
// Copies share the description, so passing an error on never needs the heap.
class Error : public std::exception {
 public:
  Error(std::int32_t number, Text description);
  explicit Error(std::int32_t number);  // with the standard description

  std::int32_t Number() const noexcept { return number_; }
  const Text& Description() const noexcept { return data_->description; }
  const char* what() const noexcept override { return data_->what.c_str(); }

 private:
  struct Data {
    Text description;
    std::string what;
  };
  std::int32_t number_;
  std::shared_ptr<const Data> data_;
};

// The standard description of a runtime error number ("Overflow", ...).
Text StandardDescription(std::int32_t number);

// Error 7, made before it is needed: when the heap is exhausted, reporting
// that must not need it.
const Error& OutOfMemoryError() noexcept;

[[noreturn]] void Raise(std::int32_t number);

// Turns whatever is in flight inside a catch(...) block into an Error, so that
// a handler that "catches every error" also catches allocation failures and
// faults of lower layers instead of letting them escape. It never fails: an
// error it cannot describe for want of memory becomes error 7.
Error CurrentError() noexcept;

// -------------------------------------------------------- 16-bit integers
using Int16 = std::int16_t;

// Conversion into a 16-bit integer: error 6 instead of wrapping.
Int16 CInt16(std::int64_t value);
// i + 1 with the same guard; used as the increment of every 16-bit loop,
// so inline.
inline Int16 Inc(Int16 value) {
  if (value == INT16_MAX) Raise(err::kOverflow);
  return static_cast<Int16>(value + 1);
}
Int16 Add(Int16 a, Int16 b);
Int16 Sub(Int16 a, Int16 b);

// A counted loop with a 16-bit counter: like the language's For loop, the
// counter is incremented after the last pass too, so a loop that ends at
// 32767 raises the overflow error once its last pass is done.
template <class Body>
void ForInt16(Int16 from, Int16 to, Body&& body) {
  for (Int16 i = from; i <= to; i = Inc(i)) body(i);
}

// ---------------------------------------------------------- Dynamic arrays
// An array whose bounds are set at run time, lower bound 0. A new array is
// "not created": it has no bounds, and any access raises error 9.
template <class T>
class DynArray {
 public:
  bool IsCreated() const noexcept { return created_; }

  // Upper bound; error 9 for an array that was never created.
  std::int32_t UBound() const {
    if (!created_) Raise(err::kSubscriptOutOfRange);
    return static_cast<std::int32_t>(items_.size()) - 1;
  }

  // New bounds 0..upper, contents discarded (every element the empty value).
  void ReDim(std::int32_t upper) {
    CheckBound(upper);
    std::vector<T> fresh(static_cast<std::size_t>(upper) + 1);
    items_.swap(fresh);
    created_ = true;
  }

  // New bounds 0..upper, elements inside the new bounds kept, new ones empty.
  void ReDimPreserve(std::int32_t upper) {
    CheckBound(upper);
    items_.resize(static_cast<std::size_t>(upper) + 1);
    created_ = true;
  }

  T& operator[](std::int32_t index) { return items_[Checked(index)]; }
  const T& operator[](std::int32_t index) const { return items_[Checked(index)]; }

 private:
  // A bound below 0 is refused before anything changes.
  static void CheckBound(std::int32_t upper) {
    if (upper < 0) Raise(err::kSubscriptOutOfRange);
  }
  std::size_t Checked(std::int32_t index) const {
    if (!created_ || index < 0 || static_cast<std::size_t>(index) >= items_.size())
      Raise(err::kSubscriptOutOfRange);
    return static_cast<std::size_t>(index);
  }

  bool created_ = false;
  std::vector<T> items_;
};

// -------------------------------------------------------- Text conversions
// Decimal text of an integer: a minus sign when negative, no blanks or zeros.
Text IntToText(std::int64_t value);

// A number written as text: optional blanks around it, an optional sign,
// digits with an optional '.' fraction and an optional exponent. Anything
// else, the empty text included, is error 13.
float TextToSingle(const Text& text);       // error 6 beyond single range
std::int32_t TextToLong(const Text& text);  // fraction rounds half to even; 6 out of range
Int16 TextToInt16(const Text& text);        // same rounding; 6 out of range

// The text with leading and trailing space characters removed.
Text Trim(const Text& text);
// The same, in place: a long text is not copied.
Text Trim(Text&& text);

// Upper case by the simple one-to-one mappings, in every script; a
// character without an upper-case form, a lone surrogate included, stays.
// The platform's own case mapping does it (runtime/upper_case_*.cpp).
Text UCase(const Text& text);
// The same in place: the length never changes.
void UpperCaseInPlace(char16_t* units, std::size_t count);

// ---------------------------------------------------------------- Variants
// A value whose type is known only at run time: what a property bag stores
// and what access by name passes. Empty is the value never set.
struct Empty {
  bool operator==(const Empty&) const = default;
};
using Variant = std::variant<Empty, Int16, std::int32_t, double, Text>;

// Conversions as an automation client makes them: a text must be a number
// (error 13, the empty text included), and the number must fit (error 6).
Int16 CInt16(const Variant& value);
Text CStr(const Variant& value);

// 1-based position of the first occurrence of `what` in `text`, letters
// compared without case; 0 when absent. An empty `what` is found at 1.
std::int64_t InStrText(const Text& text, const Text& what);

}  // namespace rt
