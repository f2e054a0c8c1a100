#include "dialog/header_descriptor.h"

namespace dialog {

rt::Text MakeHeaderDescriptor(const rt::Text& header, rt::Int16 width) {
  return header + kHeaderSeparator + rt::IntToText(width);
}

HeaderColumn ParseHeaderDescriptor(const rt::Text& d) {
  HeaderColumn col;
  // Positions count from 1, 0 meaning "no separator"; both the position and
  // the start of the width text are 16-bit, so a far separator overflows.
  const rt::Int16 p = rt::CInt16(rt::InStrText(d, kHeaderSeparator));
  if (p > 1) col.text = d.substr(0, static_cast<std::size_t>(p - 1));
  // Without a separator the width text starts at the second character.
  const std::int32_t from = p == 0 ? 2 : rt::Add(p, 2);
  const rt::Text widthText =
      static_cast<std::size_t>(from - 1) < d.size() ? d.substr(static_cast<std::size_t>(from - 1)) : rt::Text();
  col.width = widthText.empty() ? 0 : rt::TextToLong(widthText);
  return col;
}

}  // namespace dialog
