// The data-access binding over ADO, called through its dispatch interfaces
// only: the application's connection as it was handed over, a recordset
// created by its ProgID, its Fields and their values.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "host/data_access.h"
#include "platform/win32/com_ptr.h"

namespace win32 {

// The application's ADO connection, held by reference. Null for Nothing.
class AdoConnection : public host::Connection {
 public:
  explicit AdoConnection(ComPtr<IDispatch> connection) : connection_(std::move(connection)) {}
  IDispatch* Dispatch() const { return connection_.Get(); }

 private:
  ComPtr<IDispatch> connection_;
};

// Wraps whatever the application passed: null stays null (Nothing); an
// object that is not an ADO connection raises error 13.
host::ConnectionRef AdoConnectionFrom(IUnknown* object);

class AdoDataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

// An automation failure as the core's error: 0x800A.... codes carry their
// number in the low word, others are kept whole (negative); the description
// is the one the object gave, else the system's text for the code.
rt::Error ErrorFromHresult(HRESULT hr, const EXCEPINFO* info);

}  // namespace win32
