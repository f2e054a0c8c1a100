// Rows read from a file or a pipe, on any bytes: no crash or hang, the same
// records whichever way the bytes are split between reads, and records of
// the dialect's shape (a tab-separated field holds no tab and no line end,
// a line no line feed).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "apps/pik/delimited.h"
#include "fuzz/fuzz_check.h"

namespace {

// The records, or the failure's message.
struct Parsed {
  std::vector<pik_app::Record> records;
  std::string failure;
  bool operator==(const Parsed&) const = default;
};

Parsed InPieces(std::string_view text, pik_app::Dialect dialect, std::size_t cut) {
  Parsed p;
  try {
    pik_app::DelimitedParser parser(dialect, [&](const std::vector<std::string_view>& fields, std::size_t line) {
      FUZZ_CHECK(!fields.empty() && line >= 1);
      p.records.emplace_back(fields.begin(), fields.end());
    });
    parser.Feed(text.substr(0, cut));
    parser.Feed(text.substr(cut));
    parser.Finish();
  } catch (const pik_app::Failure& f) {
    p.failure = f.message;
    FUZZ_CHECK(!f.message.empty());
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto dialect = static_cast<pik_app::Dialect>(in.ConsumeIntegralInRange<int>(0, 2));
  const std::string text = in.ConsumeRemainingBytesAsString();
  const Parsed whole = InPieces(text, dialect, text.size());
  // Splits all along the text: the reads of a pipe come in any sizes.
  constexpr std::size_t kCuts = 64;
  const std::size_t step = text.size() / kCuts + 1;
  for (std::size_t cut = 0; cut < text.size(); cut += step) FUZZ_CHECK(InPieces(text, dialect, cut) == whole);
  for (const pik_app::Record& r : whole.records)
    for (const std::string& f : r) {
      if (dialect == pik_app::Dialect::kTsv) FUZZ_CHECK(f.find_first_of("\t\r\n") == std::string::npos);
      if (dialect == pik_app::Dialect::kLines) FUZZ_CHECK(f.find('\n') == std::string::npos);
    }
  return 0;
}
