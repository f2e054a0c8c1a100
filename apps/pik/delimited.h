// Rows of text as pik reads them from a file or a pipe, parsed while they
// are read so that a large input is never held whole:
//   kCsv: RFC 4180 with commas: a field that starts with a double quote
//     runs to the next lone quote and may hold commas, line ends and doubled
//     quotes (""); other fields are taken as they are, quotes included;
//   kTsv: fields separated by tabs, taken as they are: no quoting, as
//     tab-separated files have it;
//   kLines: each line one field, exactly as it is (blanks, empty lines and
//     bytes that are not UTF-8 included).
// Records end at LF, CRLF or a lone CR; the last one needs no line end. A
// UTF-8 byte-order mark at the start is dropped. For kCsv and kTsv empty
// lines hold no record, and records may have different numbers of fields.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/failure.h"

namespace pik_app {

enum class Dialect { kCsv, kTsv, kLines };

// The longest field that is taken: SQLite's own limit on a text.
inline constexpr std::size_t kMaxFieldBytes = 1'000'000'000;

using Record = std::vector<std::string>;
// Receives each record's fields, valid only during the call, with the
// number of the line the record starts on (from 1).
using RecordSink = std::function<void(const std::vector<std::string_view>& fields, std::size_t line)>;

// Raises a Failure that names the line for a quoted field that is not
// closed or goes on after its closing quote, and for a field longer than
// kMaxFieldBytes.
class DelimitedParser {
 public:
  DelimitedParser(Dialect dialect, RecordSink sink) : dialect_(dialect), sink_(std::move(sink)) {}
  void Feed(std::string_view bytes);
  // The end of the input: the last record, if it has no line end.
  void Finish();

 private:
  enum class State { kRecordStart, kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted, kAfterCr };
  void EndField();
  void EndRecord();
  void LineEnd(char c);
  void Put(char c);
  [[noreturn]] void Fail(std::size_t line, const std::string& what) const;

  Dialect dialect_;
  RecordSink sink_;
  State state_ = State::kRecordStart;
  bool atStart_ = true;              // for the byte-order mark
  std::string mark_;                 // the bytes of what may be a byte-order mark
  std::vector<std::string> fields_;  // keep their room from record to record
  std::size_t used_ = 0;             // fields_ of the record being read
  std::vector<std::string_view> views_;
  std::size_t line_ = 1, recordLine_ = 1, quoteLine_ = 1;
};

// The whole of a text, parsed: for tests and small inputs.
std::vector<Record> ParseDelimited(std::string_view text, Dialect dialect);

// Reads a regular file, a pipe or a FIFO, or standard input for "-", and
// parses it as it comes. Raises a Failure for any other kind of file (a
// device, a directory, a socket), a terminal on standard input, or a read
// error.
void ReadDelimited(const std::string& path, Dialect dialect, const RecordSink& sink);

}  // namespace pik_app
