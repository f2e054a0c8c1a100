// A field of a recordset that holds its records as stored cells (the
// generalized UTF-8 form, null as no cell): what every binding's field
// answers once its rows are read.
#pragma once

#include <optional>
#include <string_view>

#include "host/data_access.h"
#include "runtime/rt.h"

namespace platform {

// `Records` offers NameOf(column) and CellOf(column), the current record's
// cell or null.
template <class Records>
class StoredField : public host::Field {
 public:
  StoredField(const Records& rs, int column) : rs_(rs), column_(column) {}

  rt::Text Name() const override { return rs_.NameOf(column_); }
  std::optional<rt::Text> Value() const override {
    const std::string_view* v = rs_.CellOf(column_);
    if (v == nullptr) return std::nullopt;
    return rt::FromWtf8(*v);
  }
  bool ReadValue(rt::Text& out) const override {
    const std::string_view* v = rs_.CellOf(column_);
    rt::AssignFromWtf8(out, v ? *v : std::string_view());
    return v != nullptr;
  }

 private:
  const Records& rs_;
  int column_;
};

}  // namespace platform
