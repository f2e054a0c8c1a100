// The data-access operations that the list filling calls: a recordset on the
// application's connection, its fields and their values. Bindings: SQLite on
// every platform, ADO on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/rt.h"

namespace host {

// The application's own connection. The control only passes it along.
class Connection {
 public:
  virtual ~Connection() = default;
};
using ConnectionRef = std::shared_ptr<Connection>;

// Recordset.Open arguments that the list filling uses.
inline constexpr std::int32_t kUseClient = 3;        // CursorLocation
inline constexpr std::int32_t kOpenForwardOnly = 0;  // CursorType
inline constexpr std::int32_t kLockReadOnly = 1;     // LockType
inline constexpr std::int32_t kCmdText = 1;          // Options

class Field {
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
  // The current record's value as bytes in the generalized UTF-8 form (see
  // rt::FromWtf8), for a binding that holds its values so: `out` stays valid
  // until the record changes or the recordset closes, and is empty for a
  // null, which `isNull` tells. False: the binding has no such bytes, and
  // ReadValue gives the text. Both give the same text.
  virtual bool ReadBytes(std::string_view& out, bool& isNull) const {
    (void)out, (void)isNull;
    return false;
  }
};

class Fields {
 public:
  virtual ~Fields() = default;
  virtual std::int32_t Count() const = 0;
  // 0-based; an index at or beyond Count raises an error.
  virtual Field& Item(rt::Int16 index) = 0;
};

// Records as a binding keeps them when a list can show them as they are
// (platform::SharedRows): then the result is held once, not copied cell by
// cell into the list. What it holds is the binding's and the list's concern.
class RecordStore {
 public:
  virtual ~RecordStore() = default;
};

// Every operation raises an rt::Error on failure, with the data source's own
// number and message where it has them.
class Recordset {
 public:
  virtual ~Recordset() = default;  // closes a recordset that is still open
  virtual void SetCursorLocation(std::int32_t location) = 0;
  virtual void Open(const rt::Text& source, const ConnectionRef& connection,
                    std::int32_t cursorType, std::int32_t lockType, std::int32_t options) = 0;
  virtual Fields& GetFields() = 0;
  virtual std::int32_t RecordCount() = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  virtual void Close() = 0;
  // The records in a store a list can show as they are, shared, for a
  // binding that keeps every value of them in hand, so that reading them
  // cannot fail; cell k of a record is field k. Null otherwise.
  virtual std::shared_ptr<const RecordStore> Records() const { return nullptr; }
  // The current record's index in Records().
  virtual std::int32_t CurrentRecord() const { return -1; }
};

class DataAccess {
 public:
  virtual ~DataAccess() = default;
  virtual std::unique_ptr<Recordset> CreateRecordset() = 0;
};

}  // namespace host
