/*
 * Serves a result already read into a record store: a cursor moves over the rows, and the fields
 * fetch the current row's cells through CellOf. A deriving binding calls NewResult, fills Store()
 * and then calls Opened, with FailReading for rows that could not be read. The cursor runs from 0
 * to Rows(), where Rows() means past the last record, so an empty result starts there.
 */
#include "platform/common/stored_recordset.h"

namespace platform {

void StoredRecordset::Raise(std::int32_t number, const char16_t* text) const {
  errors_.raise(number, text);
  throw rt::Error(number, text);  // for a raise that returned
}

void StoredRecordset::CheckOpen() const {
  if (!open_) Raise(errors_.closed, errors_.closedText);
}

void StoredRecordset::CheckRecords() const {
  CheckOpen();
  if (readError_) std::rethrow_exception(readError_);
}

void StoredRecordset::SetCursorLocation(std::int32_t location) {
  if (open_) Raise(errors_.arguments, u"The cursor location cannot be changed while the recordset is open.");
  cursorLocation_ = location;
}

host::Fields& StoredRecordset::GetFields() {
  CheckOpen();
  return *this;
}

std::int32_t StoredRecordset::RecordCount() {
  CheckRecords();
  return static_cast<std::int32_t>(Rows());
}

void StoredRecordset::MoveFirst() {
  CheckRecords();
  current_ = 0;
}

void StoredRecordset::MoveNext() {
  CheckRecords();
  // With three rows the cursor may reach 3, one past the last; the next move raises.
  if (current_ >= Rows()) Raise(errors_.bofEof, u"There is no current record.");
  ++current_;
}

void StoredRecordset::Close() {
  CheckOpen();
  open_ = false;
  fields_.clear();
  NewResult({});
}

host::Record StoredRecordset::CurrentRecord() {
  CheckRecords();
  if (current_ >= Rows()) Raise(errors_.bofEof, u"There is no current record.");
  return {records_.get(), static_cast<std::int32_t>(current_)};
}

std::int32_t StoredRecordset::Count() const {
  CheckOpen();
  return static_cast<std::int32_t>(names_.size());
}

// The reference is good until Close or the next Opened, which both clear the fields.
host::Field& StoredRecordset::Item(rt::Int16 index) {
  CheckOpen();
  if (index < 0 || static_cast<std::size_t>(index) >= fields_.size())
    Raise(errors_.notFound, u"No field has that index in the result.");
  return fields_[static_cast<std::size_t>(index)];
}

const std::string_view* StoredRecordset::CellOf(int column) const {
  CheckRecords();
  if (current_ >= Rows()) Raise(errors_.bofEof, u"There is no current record.");
  // Fields of one record share a single ReadRecord. The pointer returned leads into cells_, so it
  // holds only until another record is read.
  if (cellsOf_ != current_) {
    records_->ReadRecord(static_cast<std::int32_t>(current_), cells_);
    cellsOf_ = current_;
  }
  const std::optional<std::string_view>& c = cells_[static_cast<std::size_t>(column)];
  return c ? &*c : nullptr;
}

void StoredRecordset::NewResult(std::vector<rt::Text> names) {
  names_ = std::move(names);
  records_ = rt::RecordStore::Make(static_cast<std::int32_t>(names_.size()));
  readError_ = nullptr;
  current_ = 0;
  // Without this, a new result at record 0 would match a cached record 0 and answer with the old
  // cells.
  cellsOf_ = kNoRecord;
}

void StoredRecordset::FailReading(std::exception_ptr error) {
  // Rows read before the failure go with the old store; names_ stays, so the columns can still be
  // counted.
  records_ = rt::RecordStore::Make(static_cast<std::int32_t>(names_.size()));
  readError_ = std::move(error);
  current_ = 0;
  cellsOf_ = kNoRecord;
}

void StoredRecordset::Opened() {
  fields_.clear();
  fields_.reserve(names_.size());
  // One field per name, so NewResult has to come first. The fields refer to this object, which
  // must stay at its address.
  for (std::size_t i = 0; i < names_.size(); ++i) fields_.emplace_back(*this, static_cast<int>(i));
  cells_.assign(names_.size(), std::nullopt);
  cellsOf_ = kNoRecord;
  current_ = 0;
  open_ = true;
}

}  // namespace platform
