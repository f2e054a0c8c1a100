// The command reads the query's result once, before any dialog: so that a
// database error (a locked file, a value that fails while it is computed)
// ends the command with its message instead of reaching the dialog, and so
// that the command knows how many rows there are. The control's fill then
// gets that same open recordset instead of running the query again.
#pragma once

#include <memory>

#include "host/data_access.h"

namespace pik_app {

class PrefetchedData : public host::DataAccess {
 public:
  explicit PrefetchedData(host::DataAccess& inner) : inner_(inner) {}

  // Opens `source` on `connection` now, as the fill opens it; raises what
  // the open raises. The recordset stays the command's to read until the
  // fill asks for it.
  host::Recordset& Prefetch(const rt::Text& source, const host::ConnectionRef& connection);

  // A recordset whose Open of the prefetched source on the same connection
  // takes over the prefetched result; any other Open runs as usual.
  std::unique_ptr<host::Recordset> CreateRecordset() override;

  // For the recordsets handed out.
  std::unique_ptr<host::Recordset> Take(const rt::Text& source, const host::ConnectionRef& connection);
  host::DataAccess& Inner() { return inner_; }

 private:
  host::DataAccess& inner_;
  std::unique_ptr<host::Recordset> prefetched_;
  rt::Text source_;
  host::ConnectionRef connection_;
};

}  // namespace pik_app
