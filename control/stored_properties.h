// The control's stored properties, one entry each: what the setters'
// notices, the property bag, the control's stream, automation by name and
// by dispatch id, and both property pages know of a property. Everything
// that treats the stored properties alike reads them from here.
//
// The table's order is the order in which the bag is read and written and
// in which the stream holds the values (library/stream_format.h); a new
// property goes last, with a new stream version.
//
// Adding a stored property: an entry here and in StoredId; its field,
// getter and setter on Pik and its line in Pik's bindings (control/pik.cpp);
// its getter and setter in library/pik.idl and on the _PIK object
// (library/pik_object.h, .cpp); a box on the page's form (proppage/) when
// the page edits it. tests/stored_properties_test.cpp checks that the
// type library agrees with the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/rt.h"

namespace control {

enum class StoredType { kText, kInt16 };

// The bounds that the property's setter clamps to, both valid values.
// Reading a bag or a stream does not clamp.
struct Clamp {
  rt::Int16 min, max;
};

struct StoredProperty {
  // The automation name, also the name of its property-changed notice.
  std::string_view name;
  // In _PIK; the getter and the setter share it.
  std::int32_t dispId = 0;
  StoredType type = StoredType::kText;
  // The value taken when a bag lacks the entry, and written with it; a new
  // control starts with the int16 default and with the empty text.
  std::u16string_view textDefault = u"";
  rt::Int16 int16Default = 0;
  std::optional<Clamp> clamp = std::nullopt;
  // The entry's key in the container's property bag.
  std::string_view bagKey;
  // Reading the bag runs the setter (its notice, the face) instead of
  // storing the value as it stands.
  bool readThroughSetter = false;
  // The property page's text box for it, and its place in the page's fill
  // and apply order; empty and -1 when the page does not edit it.
  std::string_view pageBox = "";
  int pageStep = -1;

  rt::Variant Default() const {
    if (type == StoredType::kText) return rt::Text(textDefault);
    return int16Default;
  }
};

// Indexes into kStoredProperties, in the table's order.
enum class StoredId : std::size_t { kPikSQL, kPikHeight, kPikWidth, kPikTitle, kCaption };

inline constexpr std::array<StoredProperty, 5> kStoredProperties = {{
    {.name = "PikSQL",
     .dispId = 0x68030004,
     .type = StoredType::kText,
     .bagKey = "PikSQL",
     .pageBox = "txtPikSQL",
     .pageStep = 2},
    {.name = "PikHeight",
     .dispId = 0x68030002,
     .type = StoredType::kInt16,
     .int16Default = 5000,
     .clamp = Clamp{5000, 8000},
     .bagKey = "PikHeight",
     .pageBox = "txtPikHeigth",
     .pageStep = 1},
    // The default lies below the lower clamp: a width never set stays 5000.
    {.name = "PikWidth",
     .dispId = 0x68030001,
     .type = StoredType::kInt16,
     .int16Default = 5000,
     .clamp = Clamp{7000, 10000},
     .bagKey = "PikWidth",
     .pageBox = "txtPikWidth",
     .pageStep = 0},
    // A new control's title is empty; the default is a bag's without one.
    {.name = "PikTitle",
     .dispId = 0x68030005,
     .type = StoredType::kText,
     .textDefault = u"Select from List",
     .bagKey = "PikTitle",
     .pageBox = "txtPikTitle",
     .pageStep = 3},
    // Read through its setter: the face shows the stored caption.
    {.name = "Caption",
     .dispId = 0x68030000,
     .type = StoredType::kText,
     .bagKey = "Caption",
     .readThroughSetter = true},
}};

inline constexpr std::size_t kStoredCount = kStoredProperties.size();

constexpr const StoredProperty& Stored(StoredId id) { return kStoredProperties[static_cast<std::size_t>(id)]; }
constexpr StoredId IdOf(const StoredProperty& p) { return static_cast<StoredId>(&p - kStoredProperties.data()); }

// Null for a name or id that is no stored property.
constexpr const StoredProperty* FindStored(std::string_view name) {
  for (const StoredProperty& p : kStoredProperties)
    if (p.name == name) return &p;
  return nullptr;
}
constexpr const StoredProperty* FindStoredByDispId(std::int32_t dispId) {
  for (const StoredProperty& p : kStoredProperties)
    if (p.dispId == dispId) return &p;
  return nullptr;
}

// The properties that the page edits, in its fill and apply order.
inline constexpr std::size_t kPageCount = [] {
  std::size_t n = 0;
  for (const StoredProperty& p : kStoredProperties) n += p.pageStep >= 0 ? 1 : 0;
  return n;
}();
inline constexpr std::array<const StoredProperty*, kPageCount> kPageOrder = [] {
  std::array<const StoredProperty*, kPageCount> order{};
  for (const StoredProperty& p : kStoredProperties)
    if (p.pageStep >= 0) order[static_cast<std::size_t>(p.pageStep)] = &p;
  return order;
}();

namespace detail {
constexpr bool TableHolds() {
  for (std::size_t i = 0; i < kStoredCount; ++i) {
    const StoredProperty& p = kStoredProperties[i];
    if (p.name.empty() || p.bagKey.empty()) return false;
    if ((p.pageStep >= 0) == p.pageBox.empty()) return false;
    if (p.pageStep >= static_cast<int>(kPageCount)) return false;
    if (p.clamp && (p.type != StoredType::kInt16 || p.clamp->min > p.clamp->max)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      const StoredProperty& q = kStoredProperties[j];
      if (q.name == p.name || q.dispId == p.dispId || q.bagKey == p.bagKey) return false;
      if (p.pageStep >= 0 && (q.pageStep == p.pageStep || q.pageBox == p.pageBox)) return false;
    }
  }
  return true;
}
}  // namespace detail

// Names, ids, keys, boxes and page steps are each unique; every page step
// below the page's count is taken once.
static_assert(detail::TableHolds(), "the stored property table contradicts itself");
static_assert(Stored(StoredId::kPikSQL).name == "PikSQL" && Stored(StoredId::kPikHeight).name == "PikHeight" &&
                  Stored(StoredId::kPikWidth).name == "PikWidth" &&
                  Stored(StoredId::kPikTitle).name == "PikTitle" && Stored(StoredId::kCaption).name == "Caption",
              "StoredId and the table disagree");

}  // namespace control
