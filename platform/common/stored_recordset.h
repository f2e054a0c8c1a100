// A recordset whose result, once read, is whole in a record store: what the
// bindings that read their result on Open have in common (moving, counting,
// the fields, the records the list shows). The binding reads the result
// into it; this serves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/data_access.h"
#include "platform/common/stored_field.h"
#include "runtime/record_store.h"
#include "runtime/export.h"

namespace platform {

class PIK_API StoredRecordset : public host::Recordset, public host::Fields {
 public:
  // The binding's own errors for the states this tells, raised by `raise`.
  struct Errors {
    void (*raise)(std::int32_t number, const char16_t* text);  // does not return
    std::int32_t arguments, bofEof, notFound, closed;
    const char16_t* closedText;  // why a recordset may be closed
  };
  explicit StoredRecordset(const Errors& errors) : errors_(errors) {}

  void SetCursorLocation(std::int32_t location) override;
  host::Fields& GetFields() override;
  std::int32_t RecordCount() override;
  void MoveFirst() override;
  void MoveNext() override;
  void Close() override;
  // Every value is in hand once the records are read: the list shows the
  // records where they are.
  host::Record CurrentRecord() override;

  std::int32_t Count() const override;
  host::Field& Item(rt::Int16 index) override;

  // For the fields.
  const rt::Text& NameOf(int column) const { return names_[static_cast<std::size_t>(column)]; }
  // The current record's cell in the generalized UTF-8 form; null for a
  // null value.
  const std::string_view* CellOf(int column) const;

 protected:
  bool IsOpen() const { return open_; }
  [[noreturn]] void Raise(std::int32_t number, const char16_t* text) const;
  // A new result of these columns, in a fresh store: a list may still show
  // the one read before.
  void NewResult(std::vector<rt::Text> names);
  rt::RecordStore& Store() { return *records_; }
  std::size_t Rows() const { return static_cast<std::size_t>(records_->Count()); }
  // Its rows could not all be read: none of them is kept, and every call
  // that reads records raises `error`.
  void FailReading(std::exception_ptr error);
  // The records are read: the fields are made and the first record is the
  // current one.
  void Opened();

 private:
  using Field = StoredField<StoredRecordset>;
  static constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

  void CheckOpen() const;
  // The records exist only if reading them went well.
  void CheckRecords() const;

  Errors errors_;
  bool open_ = false;
  std::int32_t cursorLocation_ = 2;
  std::vector<rt::Text> names_;
  std::vector<Field> fields_;
  std::shared_ptr<rt::RecordStore> records_ = rt::RecordStore::Make(0);
  std::size_t current_ = 0;
  std::exception_ptr readError_;
  // The current record's cells, read when a field asks for them: a list
  // that shows the store walks the records without looking at their cells.
  mutable std::vector<std::optional<std::string_view>> cells_;
  mutable std::size_t cellsOf_ = kNoRecord;
};

}  // namespace platform
