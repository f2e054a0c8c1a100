// The pick cycle over results a real database cannot give here: texts of
// any 16-bit units, more fields than a 16-bit index reaches, record counts
// that differ from the records there are, failures at any read, move or
// close. The rows shown are always the first records, whole and exact;
// the chosen row is exactly what the data access gave.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>

#include "fuzz/fuzz_check.h"
#include "fuzz/pick_oracle.h"
#include "fuzz/shaped_data.h"

namespace {

constexpr std::int32_t kWide = 32768;  // one more field than a 16-bit index reaches
constexpr std::int32_t kMaxFields = 8;
constexpr std::int32_t kMaxRows = 12;
constexpr int kMaxHeaders = 6;
constexpr std::size_t kMaxUnits = 24;
constexpr std::int32_t kCountSlack = 3;
constexpr std::int32_t kTooMany = 32769;  // records past what the list counts

rt::Text Units(FuzzedDataProvider& in) {
  const std::string raw = in.ConsumeRandomLengthString(kMaxUnits * 2);
  rt::Text t;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
    t.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8)));
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  pik_fuzz::Shape shape;
  // Rare shapes take the top of their range: an input that has run out
  // reads as the bottom.
  shape.openFails = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  shape.noResultSet = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  const bool wide = in.ConsumeIntegralInRange<int>(0, 31) == 31;
  // Past 32,768 fields the count itself overflows at once; at exactly
  // 32,768 every column is made before the index overflows, which is slow,
  // so that edge is taken rarely.
  if (wide) {
    shape.fieldCount = in.ConsumeIntegralInRange<int>(0, 15) == 15
                           ? kWide
                           : in.ConsumeIntegralInRange<std::int32_t>(kWide + 1, INT32_MAX);
  } else {
    shape.fieldCount = in.ConsumeIntegralInRange<std::int32_t>(0, kMaxFields);
  }
  const std::int32_t named = std::min(shape.fieldCount, kMaxFields);
  for (std::int32_t k = 0; k < named; ++k) shape.names.push_back(Units(in));
  const std::int32_t rows = in.ConsumeIntegralInRange<std::int32_t>(0, wide ? 1 : kMaxRows);
  for (std::int32_t r = 0; r < rows; ++r) {
    std::vector<std::optional<rt::Text>> row;
    for (std::int32_t k = 0; k < named; ++k) {
      if (in.ConsumeIntegralInRange<int>(0, 5) == 5) row.emplace_back();
      else row.push_back(Units(in));
    }
    shape.rows.push_back(std::move(row));
  }
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 6: shape.recordCount = in.ConsumeIntegralInRange<std::int32_t>(0, rows + kCountSlack); break;
    case 7: shape.recordCount = kTooMany; break;
    default: shape.recordCount = rows;
  }
  if (in.ConsumeIntegralInRange<int>(0, 3) == 3)
    shape.failingRead = {
        {in.ConsumeIntegralInRange<std::int32_t>(0, rows), in.ConsumeIntegralInRange<std::int32_t>(0, named)}};
  if (in.ConsumeIntegralInRange<int>(0, 5) == 5)
    shape.failingMove = in.ConsumeIntegralInRange<std::int32_t>(0, rows);
  shape.closeFails = in.ConsumeIntegralInRange<int>(0, 7) == 7;

  pik_fuzz::CycleInput cycle;
  const int headers = in.ConsumeIntegralInRange<int>(0, kMaxHeaders);
  for (int i = 0; i < headers; ++i) {
    cycle.headerTexts.emplace_back(static_cast<rt::Int16>(i), Units(in));
    cycle.headerWidths.push_back(in.ConsumeIntegralInRange<rt::Int16>(0, 32767));
  }
  cycle.sql = u"SELECT";
  cycle.row = in.ConsumeIntegralInRange<std::int32_t>(-1, rows);
  cycle.act = static_cast<pik_fuzz::UserAct>(in.ConsumeIntegralInRange<int>(0, 5));

  pik_fuzz::ShapedData access(shape);
  const std::optional<pik_fuzz::Records> expected = pik_fuzz::ReadRecords(access, nullptr, cycle.sql);
  // A healthy shape for the cycle after: one record, one field.
  pik_fuzz::Shape healthy;
  healthy.rows = {{rt::Text(u"healthy")}};
  healthy.recordCount = 1;
  pik_fuzz::ShapedData healthyAccess(healthy);
  pik_fuzz::RunAndCheck(access, nullptr, cycle, expected, {healthyAccess, nullptr, u"SELECT", u"healthy"});
  return 0;
}
