// Upper case by ICU's simple (one-to-one) case mappings, so that a text
// keeps its length, as the Windows mapping does.
#include <unicode/uchar.h>

#include "runtime/rt.h"

namespace rt {

void UpperCaseInPlace(char16_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c < 0x80) {  // the common case, without a call
      if (c >= u'a' && c <= u'z') s[i] = static_cast<char16_t>(c - (u'a' - u'A'));
      continue;
    }
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (!pair) {
      const UChar32 up = u_toupper(c);
      if (up <= 0xFFFF) s[i] = static_cast<char16_t>(up);  // a lone surrogate maps to itself
      continue;
    }
    const UChar32 cp = 0x10000 + ((static_cast<UChar32>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    const UChar32 up = u_toupper(cp);
    if (up > 0xFFFF) {  // stays two units, as every supplementary mapping does
      s[i] = static_cast<char16_t>(0xD800 + ((up - 0x10000) >> 10));
      s[i + 1] = static_cast<char16_t>(0xDC00 + ((up - 0x10000) & 0x3FF));
    }
    ++i;
  }
}

}  // namespace rt
