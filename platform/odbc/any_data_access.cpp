#include "platform/odbc/any_data_access.h"

#include "platform/odbc/odbc_data.h"
#include "platform/sqlite/sqlite_data.h"

namespace odbc {

namespace {

// Until it is opened, the recordset behaves as a closed SQLite one (which
// also gives the errors for a missing connection or one of another kind).
class AnyRecordset : public host::Recordset {
 public:
  void SetCursorLocation(std::int32_t location) override {
    chosen_->SetCursorLocation(location);
    location_ = location;
  }
  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override {
    if (dynamic_cast<odbc::Connection*>(connection.get()) != nullptr) {
      if (!odbc_) {
        odbc_ = odbc::DataAccess().CreateRecordset();
        if (location_) odbc_->SetCursorLocation(*location_);
      }
      chosen_ = odbc_.get();
    } else {
      chosen_ = sqlite_.get();
    }
    chosen_->Open(source, connection, cursorType, lockType, options);
  }
  host::Fields& GetFields() override { return chosen_->GetFields(); }
  std::int32_t RecordCount() override { return chosen_->RecordCount(); }
  void MoveFirst() override { chosen_->MoveFirst(); }
  void MoveNext() override { chosen_->MoveNext(); }
  void Close() override { chosen_->Close(); }
  // The chosen binding's own records: the list shows them where they are.
  host::Record CurrentRecord() override { return chosen_->CurrentRecord(); }

 private:
  std::unique_ptr<host::Recordset> sqlite_ = sqlite::DataAccess().CreateRecordset();
  std::unique_ptr<host::Recordset> odbc_;
  host::Recordset* chosen_ = sqlite_.get();
  std::optional<std::int32_t> location_;
};

}  // namespace

std::unique_ptr<host::Recordset> AnyDataAccess::CreateRecordset() { return std::make_unique<AnyRecordset>(); }

}  // namespace odbc
