// The pik command's arguments: argv in, the options or a usage error out.
// A pure function of its arguments: it reads no file, no environment and
// no terminal, so that it can be tried on any input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pik_app {

// A size as given: character cells with the suffix "c" ("20c"), otherwise
// twips, the control's unit.
struct Size {
  enum class Unit { kTwips, kCells } unit = Unit::kTwips;
  std::int32_t value = 0;
  bool operator==(const Size&) const = default;
};

// Twips take a 16-bit number; cells become twips at 120 to the cell, so a
// count of cells stays within the same range.
inline constexpr std::int32_t kMaxTwips = 32767;
inline constexpr std::int32_t kTwipsPerCell = 120;
inline constexpr std::int32_t kMaxCells = kMaxTwips / kTwipsPerCell;

struct HeaderOption {
  std::string title;
  Size width;
  bool operator==(const HeaderOption&) const = default;
};

// --inline without ROWS, and the most ROWS may be (a region is never
// more than the terminal's height).
inline constexpr std::int32_t kDefaultInlineRows = 12;
inline constexpr std::int32_t kMaxInlineRows = 9999;

// The list counts its rows in 16 bits: at most this many.
inline constexpr std::int32_t kMaxRows = 32767;

enum class InputFormat { kNone, kTsv, kCsv, kLines };
enum class OutputFormat { kEscaped, kRaw, kJson };

struct Param {
  std::string name;  // without its ":"
  std::string value;
  bool operator==(const Param&) const = default;
};

struct Options {
  std::optional<std::string> db, sql, title;
  // A server database through ODBC: the connection string itself, a file
  // holding it, a configured data source's name, or (odbcEnv) the
  // environment variable PIK_ODBC.
  std::optional<std::string> odbc, odbcFile, dsn;
  bool odbcEnv = false;
  // A PostgreSQL server through libpq: the connection text itself (a URI,
  // key=value text or a database name; empty for libpq's own defaults), a
  // file holding it, or (pgEnv) the environment variable PIK_PG.
  std::optional<std::string> pg, pgFile;
  bool pgEnv = false;
  // --tsv, --csv or --lines: the file to read, "-" for standard input.
  InputFormat input = InputFormat::kNone;
  std::string inputPath;
  bool headerLine = true;
  std::optional<Size> height, width;
  std::vector<HeaderOption> headers;
  std::vector<Param> params;
  OutputFormat output = OutputFormat::kEscaped;
  // --print: the columns to print, each a position from 1 or a name.
  std::vector<std::string> print;
  std::optional<std::int32_t> limit;
  bool strict = false, selectOne = false;
  // A server role that can act outside the database (read or write the
  // server's files, run its programs) is refused unless this is given.
  bool allowServerRoles = false;
  // The filter the dialog starts with; the filter printed first when the
  // dialog ends; keys that pick as Enter does, the one used printed first.
  std::optional<std::string> query;
  bool printQuery = false;
  std::vector<std::string> expect;
  // --inline: the dialog drawn in this many lines below the cursor,
  // without taking the screen.
  std::optional<std::int32_t> inlineRows;
  bool demo = false, help = false, version = false;
  bool operator==(const Options&) const = default;
};

struct UsageError {
  std::string message;  // one line, without the program's name
};

using ParseResult = std::variant<Options, UsageError>;

// `args` are the arguments after the program's name.
ParseResult ParseArguments(std::span<const std::string_view> args);

// A size option's value: "N" twips or "Nc" cells, N a decimal number that
// is not negative. `what` names the option in the error.
std::variant<Size, UsageError> ParseSize(std::string_view what, std::string_view text);

}  // namespace pik_app
