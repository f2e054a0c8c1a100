// The data-access operations that the list filling calls: a recordset on the
// application's connection, its fields and their values. Bindings: SQLite on
// every platform, ADO on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/record_store.h"
#include "runtime/rt.h"
#include "runtime/export.h"

namespace host {

// The application's own connection. The control only passes it along.
class PIK_API Connection {
 public:
  virtual ~Connection() = default;
};
using ConnectionRef = std::shared_ptr<Connection>;

// Recordset.Open arguments that the list filling uses.
inline constexpr std::int32_t kUseClient = 3;        // CursorLocation
inline constexpr std::int32_t kOpenForwardOnly = 0;  // CursorType
inline constexpr std::int32_t kLockReadOnly = 1;     // LockType
inline constexpr std::int32_t kCmdText = 1;          // Options

class PIK_API Field {
 public:
  virtual ~Field() = default;
  virtual rt::Text Name() const = 0;
  // The current record's value as text; nullopt for a null value.
  virtual std::optional<rt::Text> Value() const = 0;
  // The same into a buffer of the caller's, which keeps its room from one
  // record to the next; false (and `out` emptied) for a null value.
  virtual bool ReadValue(rt::Text& out) const {
    std::optional<rt::Text> v = Value();
    out = v ? std::move(*v) : rt::Text();
    return v.has_value();
  }
};

class PIK_API Fields {
 public:
  virtual ~Fields() = default;
  virtual std::int32_t Count() const = 0;
  // 0-based; an index at or beyond Count raises an error.
  virtual Field& Item(rt::Int16 index) = 0;
};

// A record as a recordset yields it and a list takes it: record `index` of
// a store of records (rt::RecordStore), whose cell k is the value of field k.
// It stays valid until the recordset moves on or closes; a list that keeps
// it shares the store (rt::RecordStore::shared_from_this), so the record is
// never copied on its way.
struct Record {
  const rt::RecordStore* store;
  std::int32_t index;
};

// Every operation raises an rt::Error on failure, with the data source's own
// number and message where it has them.
class PIK_API Recordset {
 public:
  virtual ~Recordset() = default;  // closes a recordset that is still open
  virtual void SetCursorLocation(std::int32_t location) = 0;
  virtual void Open(const rt::Text& source, const ConnectionRef& connection, std::int32_t cursorType,
                    std::int32_t lockType, std::int32_t options) = 0;
  virtual Fields& GetFields() = 0;
  virtual std::int32_t RecordCount() = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  virtual void Close() = 0;
  // The current record, whole: every field's value of it in the one form a
  // list takes. Raises what reading the record raises (no current record, a
  // value that cannot be read), and then no part of it is yielded. A binding
  // that holds its results in a store yields its records there; one that
  // reads values field by field keeps them with host::FieldRecords; a
  // wrapper yields its inner recordset's records.
  virtual Record CurrentRecord() = 0;
};

class PIK_API DataAccess {
 public:
  virtual ~DataAccess() = default;
  virtual std::unique_ptr<Recordset> CreateRecordset() = 0;
};

}  // namespace host
