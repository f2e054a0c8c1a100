// Owners of libpq's objects: a connection, a result, a cancel request.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace postgres {

struct FinishConnection {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct ClearResult {
  void operator()(PGresult* r) const noexcept { PQclear(r); }
};
struct FreeCancel {
  void operator()(PGcancel* c) const noexcept { PQfreeCancel(c); }
};

using ConnectionHandle = std::unique_ptr<PGconn, FinishConnection>;
using ResultHandle = std::unique_ptr<PGresult, ClearResult>;
using CancelHandle = std::unique_ptr<PGcancel, FreeCancel>;

}  // namespace postgres
