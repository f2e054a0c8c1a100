// What pik prints on standard error, made of any text: one line, nothing a
// terminal acts on, and a secret pik was told of never shown.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "apps/pik/message.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr char kSecret[] = "s3cr3t-Pw";

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool told = (pik_app::Remember({kSecret}), true);
  (void)told;
  FuzzedDataProvider in(data, size);
  const std::string before = in.ConsumeRandomLengthString();
  const bool withSecret = in.ConsumeBool();
  const std::string text = before + (withSecret ? kSecret : "") + in.ConsumeRemainingBytesAsString();

  const std::string shown = pik_app::Printable(text);
  FUZZ_CHECK(shown == pik_app::Printable(text));
  for (char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b >= 0x20 && b != 0x7F);  // no line end, no escape, no other control
  }
  FUZZ_CHECK(ValidUtf8(shown));
  // C1 controls (U+0080 to U+009F) are shown escaped too.
  for (std::size_t i = 0; i + 1 < shown.size(); ++i)
    FUZZ_CHECK(!(static_cast<unsigned char>(shown[i]) == 0xC2 &&
                 static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(shown[i + 1]) <= 0x9F));
  if (withSecret) FUZZ_CHECK(shown.find(kSecret) == std::string::npos);
  return 0;
}
