// The terminal's text handling on any bytes and units: decoding, cutting a
// text to a number of cells and measuring it, and twips to cells for any
// length. A text never takes more cells than it is given, a padded one
// exactly that many, and no length gives a negative number of cells.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <cwchar>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/cells.h"

namespace {

constexpr int kMaxCells = 300;

// Cells a fitted text takes on the screen, as the terminal counts them.
int Drawn(const std::wstring& s) {
  int n = 0;
  for (wchar_t c : s) {
    const int w = ::wcwidth(c);
    FUZZ_CHECK(w >= 0);  // nothing unprintable reaches the screen
    n += w;
  }
  return n;
}

rt::Text Units(const std::string& bytes) {
  rt::Text t;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    t.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The terminal runs in the user's locale; wide characters need UTF-8.
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
  float twips;
  std::memcpy(&twips, &bits, sizeof twips);
  FUZZ_CHECK(terminal::ColumnsOf(twips) >= 0);
  FUZZ_CHECK(terminal::RowsOf(twips) >= 0);
  FUZZ_CHECK(terminal::ColumnCells(twips) >= 0);
  if (twips > 0) FUZZ_CHECK(terminal::ColumnCells(twips) >= 1);

  const int cells = in.ConsumeIntegralInRange<int>(-2, kMaxCells);
  const bool asUnits = in.ConsumeBool();
  const std::string raw = in.ConsumeRemainingBytesAsString();
  const int room = cells < 0 ? 0 : cells;

  if (asUnits) {
    const rt::Text t = Units(raw);
    const std::u32string cps = terminal::CodePoints(t);
    FUZZ_CHECK(cps.size() <= t.size());
    for (char32_t c : cps) FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    const std::wstring padded = terminal::FitUtf16(t, cells, true);
    FUZZ_CHECK(Drawn(padded) == room);
    FUZZ_CHECK(Drawn(terminal::FitUtf16(t, cells, false)) <= room);
    FUZZ_CHECK(terminal::CellWidth(t) >= 0);
  } else {
    const std::u32string cps = terminal::CodePointsUtf8(raw);
    FUZZ_CHECK(cps.size() <= raw.size());
    const std::wstring padded = terminal::FitUtf8(raw, cells, true);
    FUZZ_CHECK(Drawn(padded) == room);
    FUZZ_CHECK(Drawn(terminal::FitUtf8(raw, cells, false)) <= room);
  }
  return 0;
}
