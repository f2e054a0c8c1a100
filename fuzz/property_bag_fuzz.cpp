// Reading the stored properties from a bag of random names, types and
// values: the read either applies every entry or stops at a size that is no
// 16-bit number (13, 6) with the entries before it applied; what was read
// is written and read back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <string>

#include "control/pik.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"

namespace {

constexpr const char* kKeys[] = {"PikSQL", "PikHeight", "PikWidth", "PikTitle", "Caption"};
constexpr int kMaxEntries = 12;
constexpr std::size_t kMaxText = 40;

rt::Variant RandomValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return rt::Empty{};
    case 1: return in.ConsumeIntegral<rt::Int16>();
    case 2: return in.ConsumeIntegral<std::int32_t>();
    case 3: return in.ConsumeFloatingPoint<double>();
    case 4: {
      // Numbers written as text, often near the 16-bit edges.
      const long long n = in.ConsumeIntegralInRange<long long>(-70000, 70000);
      std::string s = std::to_string(n);
      if (in.ConsumeBool()) s += "." + std::to_string(in.ConsumeIntegralInRange<int>(0, 99));
      if (in.ConsumeBool()) s = " " + s + " ";
      return rt::FromUtf8(s);
    }
    default: {
      const std::string raw = in.ConsumeRandomLengthString(kMaxText);
      return rt::FromUtf8(raw);
    }
  }
}

struct Fields {
  rt::Text sql, title, caption;
  rt::Int16 height, width;
  bool operator==(const Fields&) const = default;
};
Fields Of(const control::Pik& p) { return {p.PikSQL(), p.PikTitle(), p.Caption(), p.PikHeight(), p.PikWidth()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  headless::Bag bag;
  const int entries = in.ConsumeIntegralInRange<int>(0, kMaxEntries);
  for (int i = 0; i < entries; ++i) {
    std::string name =
        in.ConsumeBool() ? kKeys[in.ConsumeIntegralInRange<int>(0, 4)] : in.ConsumeRandomLengthString(kMaxText);
    bag.values[name] = RandomValue(in);
  }

  sqlite::DataAccess data_access;
  headless::Host host(data_access);
  headless::Site site(control::PikFaceDesign());
  control::Pik pik(host, site);
  const Fields before = Of(pik);
  site.notices.clear();

  int failedAt = -1;  // 1 height, 2 width
  try {
    pik.ReadProperties(bag);
  } catch (const rt::Error& e) {
    FUZZ_CHECK(e.Number() == rt::err::kTypeMismatch || e.Number() == rt::err::kOverflow);
    FUZZ_CHECK(bag.reads.size() == 2 || bag.reads.size() == 3);
    failedAt = static_cast<int>(bag.reads.size()) - 1;
  }
  FUZZ_CHECK(bag.reads.size() >= 2);
  for (std::size_t i = 0; i < bag.reads.size(); ++i) FUZZ_CHECK(bag.reads[i] == kKeys[i]);

  const Fields after = Of(pik);
  auto stored = [&](const char* key) -> const rt::Variant* {
    auto it = bag.values.find(key);
    return it == bag.values.end() ? nullptr : &it->second;
  };
  if (const rt::Variant* v = stored("PikSQL"); v && std::holds_alternative<rt::Text>(*v))
    FUZZ_CHECK(after.sql == std::get<rt::Text>(*v));
  if (failedAt >= 0) {
    // Stopped at a size: what follows it is untouched, no notice raised.
    FUZZ_CHECK(after.title == before.title && after.caption == before.caption);
    if (failedAt == 1) FUZZ_CHECK(after.height == before.height);
    FUZZ_CHECK(after.width == before.width);
    FUZZ_CHECK(site.notices.empty());
    return 0;
  }
  FUZZ_CHECK(bag.reads.size() == 5);
  FUZZ_CHECK(site.notices == std::vector<std::string>{"Caption"});
  // Sizes are taken as stored, unclamped.
  if (const rt::Variant* v = stored("PikHeight"); v && std::holds_alternative<rt::Int16>(*v))
    FUZZ_CHECK(after.height == std::get<rt::Int16>(*v));
  if (!stored("PikHeight")) FUZZ_CHECK(after.height == 5000);
  if (!stored("PikWidth")) FUZZ_CHECK(after.width == 5000);
  if (!stored("PikTitle")) FUZZ_CHECK(after.title == u"Select from List");
  if (const rt::Variant* v = stored("Caption"); v && std::holds_alternative<rt::Text>(*v))
    FUZZ_CHECK(after.caption == std::get<rt::Text>(*v));
  // The face reads "PIK: " and the caption, and the control has its size.
  headless::Label* label = site.FaceOf()->FindLabel("lblPik");
  FUZZ_CHECK(label != nullptr && label->Caption() == u"PIK: " + after.caption);
  FUZZ_CHECK(site.FaceOf()->Width() == label->Width() && site.FaceOf()->Height() == label->Height());

  // What was read is written and read back exactly.
  headless::Bag saved;
  pik.WriteProperties(saved);
  headless::Site site2(control::PikFaceDesign());
  control::Pik copy(host, site2);
  copy.ReadProperties(saved);
  FUZZ_CHECK(Of(copy) == after);
  return 0;
}
