/*
 * Serves a Shape as a recordset that is also its own field collection: an open flag and a record
 * index are its cursor, and kShapeError is raised wherever the Shape asks for a failure. A Field
 * holds just its index and calls back into the recordset, so it reads whichever record is current
 * at that moment. The Shape is held by reference and must outlive the recordsets made from it.
 */
#include "fuzz/shaped_data.h"

#include <deque>
#include <string>

#include "host/field_records.h"

namespace pik_fuzz {

namespace {

[[noreturn]] void Fail(const char16_t* what) { throw rt::Error(kShapeError, what); }

class Recordset;

class Field : public host::Field {
 public:
  Field(const Recordset& rs, std::int32_t index) : rs_(rs), index_(index) {}
  rt::Text Name() const override;
  std::optional<rt::Text> Value() const override;

 private:
  const Recordset& rs_;
  std::int32_t index_;
};

class Recordset : public host::Recordset, public host::Fields {
 public:
  explicit Recordset(const Shape& s) : s_(s) {}

  void SetCursorLocation(std::int32_t) override {}
  void Open(const rt::Text&, const host::ConnectionRef&, std::int32_t, std::int32_t, std::int32_t) override {
    if (s_.openFails) Fail(u"The shape does not open.");
    // With noResultSet, Open succeeds but the recordset stays closed, so even Close then fails.
    open_ = !s_.noResultSet;
  }
  host::Fields& GetFields() override {
    CheckOpen();
    return *this;
  }
  std::int32_t RecordCount() override {
    CheckOpen();
    return s_.recordCount;
  }
  void MoveFirst() override {
    CheckOpen();
    current_ = 0;
  }
  void MoveNext() override {
    CheckOpen();
    // Tested before the step, so a failed move leaves the record current and a retry fails again.
    if (s_.failingMove && current_ == *s_.failingMove) Fail(u"The shape does not move on.");
    ++current_;
  }
  void Close() override {
    CheckOpen();
    if (s_.closeFails) Fail(u"The shape does not close.");
    open_ = false;
  }
  // Read field by field, as a binding without a store of its own does, so
  // that every failure of a read reaches the fill.
  host::Record CurrentRecord() override { return records_.Read(GetFields()); }

  std::int32_t Count() const override {
    CheckOpen();
    return s_.fieldCount;
  }
  // On a fresh recordset, Item(3) makes fields 0 to 3 and returns the last.
  host::Field& Item(rt::Int16 index) override {
    CheckOpen();
    if (index < 0 || index >= s_.fieldCount) Fail(u"No such field.");
    // Fields are made as they are asked for, so that a wide shape costs
    // only what is read of it.
    while (fields_.size() <= static_cast<std::size_t>(index))
      fields_.emplace_back(*this, static_cast<std::int32_t>(fields_.size()));
    return fields_[static_cast<std::size_t>(index)];
  }

  rt::Text NameOf(std::int32_t k) const {
    CheckOpen();
    if (static_cast<std::size_t>(k) < s_.names.size()) return s_.names[static_cast<std::size_t>(k)];
    return u"F" + rt::IntToText(k);
  }
  std::optional<rt::Text> ValueOf(std::int32_t k) const {
    CheckOpen();
    // Comes before the row check, so a failure can also be set for a record beyond the rows.
    if (s_.failingRead && s_.failingRead->first == current_ && s_.failingRead->second == k)
      Fail(u"The shape does not read.");
    // The rows set the limit, not recordCount: with recordCount 5 and two rows, records 0 and 1
    // read and record 2 fails.
    if (current_ < 0 || static_cast<std::size_t>(current_) >= s_.rows.size()) Fail(u"No current record.");
    const auto& row = s_.rows[static_cast<std::size_t>(current_)];
    return static_cast<std::size_t>(k) < row.size() ? row[static_cast<std::size_t>(k)] : std::nullopt;
  }

 private:
  void CheckOpen() const {
    if (!open_) Fail(u"The recordset is closed.");
  }
  const Shape& s_;
  bool open_ = false;
  std::int32_t current_ = 0;
  std::deque<Field> fields_;  // never moves a field once made
  host::FieldRecords records_;
};

// Defined down here because the calls need Recordset to be complete.
rt::Text Field::Name() const { return rs_.NameOf(index_); }
std::optional<rt::Text> Field::Value() const { return rs_.ValueOf(index_); }

}  // namespace

std::unique_ptr<host::Recordset> ShapedData::CreateRecordset() { return std::make_unique<Recordset>(shape_); }

}  // namespace pik_fuzz
