// The text that carries one column definition from the control to the
// dialog: header text, "||", width in twips as decimal text.
#pragma once

#include <cstdint>

#include "runtime/rt.h"

namespace dialog {

inline constexpr char16_t kHeaderSeparator[] = u"||";

struct HeaderColumn {
  rt::Text text;
  std::int32_t width = 0;
};

// Formed by the control for each column it hands over.
rt::Text MakeHeaderDescriptor(const rt::Text& header, rt::Int16 width);

// Read by the list filling. Raises 13 for a width text that is no number and
// 6 when the separator stands so far in that its position overflows.
HeaderColumn ParseHeaderDescriptor(const rt::Text& descriptor);

}  // namespace dialog
