// Owners of libpq's objects: a connection, a result, a cancel request.
// libpq's types are named as libpq-fe.h itself declares them, so that a
// program that includes the binding's public header does not get libpq's
// header (nor its include path) with it; the deleters are out of line.
#pragma once

#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef struct pg_cancel PGcancel;

namespace postgres {

struct FinishConnection {
  void operator()(PGconn* c) const noexcept;
};
struct ClearResult {
  void operator()(PGresult* r) const noexcept;
};
struct FreeCancel {
  void operator()(PGcancel* c) const noexcept;
};

using ConnectionHandle = std::unique_ptr<PGconn, FinishConnection>;
using ResultHandle = std::unique_ptr<PGresult, ClearResult>;
using CancelHandle = std::unique_ptr<PGcancel, FreeCancel>;

}  // namespace postgres
