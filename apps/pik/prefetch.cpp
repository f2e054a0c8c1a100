/*
 * Lets one query result serve two readers. Prefetch opens the recordset and keeps it with its
 * source text and connection; CreateRecordset later hands out a Handover, which decides only in
 * its Open whether to take that result through Take or to open a new recordset from the inner data
 * access. After that the Handover forwards its calls to whichever recordset it holds.
 */
#include "apps/pik/prefetch.h"

namespace pik_app {

namespace {

// As the data-access component numbers the use of a recordset not open.
constexpr std::int32_t kErrClosed = 3704;

class Handover : public host::Recordset {
 public:
  explicit Handover(PrefetchedData& owner) : owner_(owner) {}

  void SetCursorLocation(std::int32_t location) override {
    if (open_ != nullptr) open_->SetCursorLocation(location);
    location_ = location;
  }
  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override {
    if (open_ != nullptr) {
      open_->Open(source, connection, cursorType, lockType, options);  // refused as already open
      return;
    }
    // Prefetch opened its recordset with a client cursor, so only a caller that asked for the same
    // location may take it over.
    if (location_ == host::kUseClient) open_ = owner_.Take(source, connection);
    if (open_ != nullptr) return;
    std::unique_ptr<host::Recordset> fresh = owner_.Inner().CreateRecordset();
    fresh->SetCursorLocation(location_);
    fresh->Open(source, connection, cursorType, lockType, options);
    // Stored only after Open has succeeded: if it throws, this object still counts as closed and
    // Open can be tried again.
    open_ = std::move(fresh);
  }
  host::Fields& GetFields() override { return Opened().GetFields(); }
  std::int32_t RecordCount() override { return Opened().RecordCount(); }
  void MoveFirst() override { Opened().MoveFirst(); }
  void MoveNext() override { Opened().MoveNext(); }
  void Close() override { Opened().Close(); }
  // The binding's own records, so that the list shows them where they are.
  host::Record CurrentRecord() override { return Opened().CurrentRecord(); }

 private:
  host::Recordset& Opened() {
    if (open_ == nullptr) throw rt::Error(kErrClosed, u"The recordset is closed.");
    return *open_;
  }
  // A plain reference: the PrefetchedData must outlive the recordsets it hands out.
  PrefetchedData& owner_;
  std::int32_t location_ = 0;
  std::unique_ptr<host::Recordset> open_;
};

}  // namespace

host::Recordset& PrefetchedData::Prefetch(const rt::Text& source, const host::ConnectionRef& connection) {
  std::unique_ptr<host::Recordset> rs = inner_.CreateRecordset();
  rs->SetCursorLocation(host::kUseClient);
  rs->Open(source, connection, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  // The members change only once the open has succeeded, so a throw leaves an earlier result and
  // its key in place.
  prefetched_ = std::move(rs);
  source_ = source;
  connection_ = connection;
  return *prefetched_;
}

// Gives the result away once: the move leaves prefetched_ null, so a second call with the same
// source returns null and the Handover runs the query itself.
std::unique_ptr<host::Recordset> PrefetchedData::Take(const rt::Text& source,
                                                      const host::ConnectionRef& connection) {
  if (prefetched_ == nullptr || source != source_ || connection != connection_) return nullptr;
  // The command may have moved through the rows already; the new owner has to start at the first.
  prefetched_->MoveFirst();
  connection_.reset();
  return std::move(prefetched_);
}

std::unique_ptr<host::Recordset> PrefetchedData::CreateRecordset() { return std::make_unique<Handover>(*this); }

}  // namespace pik_app
