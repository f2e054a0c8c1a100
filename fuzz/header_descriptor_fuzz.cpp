// The header descriptor: any text parses to a title and a width or fails
// with 13 or 6, and what the control forms from a header reads back whole.
#include <fuzzer/FuzzedDataProvider.h>

#include "dialog/header_descriptor.h"
#include "fuzz/fuzz_check.h"

namespace {

rt::Text Units(const std::string& bytes) {
  rt::Text t;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    t.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const rt::Int16 width = in.ConsumeIntegral<rt::Int16>();
  const bool asUnits = in.ConsumeBool();
  const std::string raw = in.ConsumeRemainingBytesAsString();
  const rt::Text text = asUnits ? Units(raw) : rt::FromUtf8(raw);

  // Any descriptor: the title is what stands before the first separator.
  try {
    const dialog::HeaderColumn col = dialog::ParseHeaderDescriptor(text);
    const std::size_t bars = text.find(u"||");
    FUZZ_CHECK(col.text == (bars == rt::Text::npos ? rt::Text() : text.substr(0, bars)));
  } catch (const rt::Error& e) {
    FUZZ_CHECK(e.Number() == rt::err::kTypeMismatch || e.Number() == rt::err::kOverflow);
  }

  // A header the control hands over: a title without a bar comes back whole
  // with its width, however long or strange the title is.
  const rt::Text descriptor = dialog::MakeHeaderDescriptor(text, width);
  if (text.find(u'|') == rt::Text::npos) {
    try {
      const dialog::HeaderColumn col = dialog::ParseHeaderDescriptor(descriptor);
      FUZZ_CHECK(col.text == text && col.width == width);
    } catch (const rt::Error& e) {
      // Only a title so long that the separator's position overflows.
      FUZZ_CHECK(e.Number() == rt::err::kOverflow && text.size() + 2 > 32767);
    }
  }
  return 0;
}
