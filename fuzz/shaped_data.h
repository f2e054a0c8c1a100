// A data access whose results have the shapes a real database cannot give
// here: texts of any 16-bit units (lone surrogates among them), more fields
// than a 16-bit index reaches, a record count that differs from the records
// there are, and a failure at a chosen field read, move or close.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/data_access.h"

namespace pik_fuzz {

struct Shape {
  bool openFails = false;
  bool noResultSet = false;     // opens, but as a command without rows
  std::int32_t fieldCount = 1;  // names past `names` are made up
  std::vector<rt::Text> names;
  std::vector<std::vector<std::optional<rt::Text>>> rows;            // cells past a row's end are null
  std::int32_t recordCount = 0;                                      // what RecordCount says
  std::optional<std::pair<std::int32_t, std::int32_t>> failingRead;  // record, field
  std::optional<std::int32_t> failingMove;                           // MoveNext from this record fails
  bool closeFails = false;
};

// The error every injected failure raises.
inline constexpr std::int32_t kShapeError = 3001;

class ShapedData : public host::DataAccess {
 public:
  explicit ShapedData(const Shape& shape) : shape_(shape) {}
  std::unique_ptr<host::Recordset> CreateRecordset() override;

 private:
  const Shape& shape_;
};

}  // namespace pik_fuzz
