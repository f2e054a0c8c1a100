// Data access for both kinds of connection this library has: a recordset
// that reads through SQLite or through ODBC, chosen by the connection it is
// opened on. A host made with it takes either connection, so one
// application can pick from a SQLite file and from a server on the same
// user-interface thread (one host, one shared dialog).
#pragma once

#include "host/data_access.h"
#include "runtime/export.h"

namespace odbc {

class PIK_API AnyDataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

}  // namespace odbc
