/*
 * Releases each libpq object with the function libpq provides for it, never plain delete or free.
 */
#include "platform/postgres/pg_owners.h"

#include <libpq-fe.h>

namespace postgres {

void FinishConnection::operator()(PGconn* c) const noexcept { PQfinish(c); }
void ClearResult::operator()(PGresult* r) const noexcept { PQclear(r); }
void FreeCancel::operator()(PGcancel* c) const noexcept { PQfreeCancel(c); }

}  // namespace postgres
