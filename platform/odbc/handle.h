// The owner of one ODBC handle: allocated from its parent, freed once, when
// the owner goes. Connections and statements are never released by hand.
#pragma once

#include <sql.h>

#include <utility>

namespace odbc {

template <SQLSMALLINT kType>
class Handle {
 public:
  Handle() = default;
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }

  // SQLAllocHandle's result; on failure the owner holds nothing.
  SQLRETURN Allocate(SQLHANDLE parent) {
    Reset();
    SQLRETURN rc = SQLAllocHandle(kType, parent, &h_);
    if (!SQL_SUCCEEDED(rc)) h_ = nullptr;
    return rc;
  }
  void Reset() {
    if (h_ == nullptr) return;
    // A statement's cursor and prepared result closed first: freeing the
    // handle alone leaves the PostgreSQL driver's described result behind
    // when the statement was prepared and never ran.
    if constexpr (kType == SQL_HANDLE_STMT) (void)SQLFreeStmt(h_, SQL_CLOSE);
    SQLFreeHandle(kType, std::exchange(h_, nullptr));
  }
  SQLHANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SQLHANDLE h_ = nullptr;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

}  // namespace odbc
