#include "apps/pik/options.h"

#include <charconv>

#include "platform/terminal/key_names.h"

namespace pik_app {

namespace {

using std::string_view;

bool IsDigits(string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Quoted(string_view s) { return "\"" + std::string(s) + "\""; }

bool IsName(string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// "a,b,3": the items between commas, none of them empty.
std::optional<std::vector<std::string>> SplitList(string_view text) {
  std::vector<std::string> items;
  for (;;) {
    const std::size_t comma = text.find(',');
    const string_view item = text.substr(0, comma);
    if (item.empty()) return std::nullopt;
    items.emplace_back(item);
    if (comma == string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

using Outcome = std::optional<UsageError>;
using Value = std::optional<std::string>;

// How an option takes its value.
enum class ValueForm {
  kNone,      // a flag; "--strict=1" is refused
  kRequired,  // attached (--db=f, -qtext) or the next argument, whatever it looks like
  kOptional,  // attached, or the next argument unless it looks like an option (--pg)
  kAttached,  // attached only (--inline=ROWS): a next argument is one of its own
};

// One option: its names, its value's form, whether it was given already
// (nullptr: it may be repeated; the message is "NAME is given twice"
// unless `twice` says otherwise), and what stores its value.
struct OptionRow {
  string_view name;
  char letter;  // its short form ('\0': none); a flag's stands alone, a value's may be attached
  ValueForm form;
  bool (*given)(const Options&);
  Outcome (*store)(Options&, string_view name, const Value& value);
  string_view twice = {};
};

template <auto Slot>
bool Given(const Options& o) {
  return static_cast<bool>(o.*Slot);
}

template <auto Slot>
Outcome StoreText(Options& o, string_view, const Value& v) {
  o.*Slot = v.value_or(std::string());  // an optional value left out is libpq's defaults ("")
  return std::nullopt;
}

template <auto Slot>
Outcome SetFlag(Options& o, string_view, const Value&) {
  o.*Slot = true;
  return std::nullopt;
}

template <auto Slot>
Outcome StoreSize(Options& o, string_view name, const Value& text) {
  auto parsed = ParseSize(name, *text);
  if (auto* e = std::get_if<UsageError>(&parsed)) return *e;
  const Size& size = std::get<Size>(parsed);
  if (size.unit == Size::Unit::kCells && size.value == 0)
    return UsageError{std::string(name) + " " + Quoted(*text) + " is less than one cell"};
  o.*Slot = size;
  return std::nullopt;
}

Outcome StoreHeader(Options& o, string_view, const Value& h) {
  // The last colon splits, so that a title may hold colons itself.
  const std::size_t colon = h->rfind(':');
  if (colon == std::string::npos) return UsageError{"--header " + Quoted(*h) + " has no :WIDTH"};
  auto parsed = ParseSize("--header width", string_view(*h).substr(colon + 1));
  if (auto* e = std::get_if<UsageError>(&parsed)) return *e;
  o.headers.push_back({h->substr(0, colon), std::get<Size>(parsed)});
  return std::nullopt;
}

bool InputGiven(const Options& o) { return o.input != InputFormat::kNone; }

template <InputFormat Format>
Outcome StoreInput(Options& o, string_view, const Value& path) {
  o.input = Format;
  o.inputPath = *path;
  return std::nullopt;
}

Outcome StoreNoHeaderLine(Options& o, string_view, const Value&) {
  o.headerLine = false;
  return std::nullopt;
}

Outcome StoreParam(Options& o, string_view, const Value& p) {
  const std::size_t eq = p->find('=');
  std::string name = p->substr(0, eq);
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (eq == std::string::npos || !IsName(name))
    return UsageError{"--param " + Quoted(*p) + " is not NAME=VALUE (NAME of letters, digits and _)"};
  for (const Param& q : o.params)
    if (q.name == name) return UsageError{"--param " + name + " is given twice"};
  o.params.push_back({name, p->substr(eq + 1)});
  return std::nullopt;
}

bool OutputGiven(const Options& o) { return o.output != OutputFormat::kEscaped; }

template <OutputFormat Format>
Outcome StoreOutput(Options& o, string_view, const Value&) {
  o.output = Format;
  return std::nullopt;
}

template <auto Slot>
bool ListGiven(const Options& o) {
  return !(o.*Slot).empty();
}

Outcome StorePrint(Options& o, string_view, const Value& p) {
  auto items = SplitList(*p);
  if (!items)
    return UsageError{"--print " + Quoted(*p) + " has an empty column; give positions or names with commas"};
  o.print = std::move(*items);
  return std::nullopt;
}

Outcome StoreExpect(Options& o, string_view, const Value& keys) {
  std::optional<std::vector<std::string>> names = SplitList(*keys);
  if (!names) return UsageError{"--expect " + Quoted(*keys) + " is not a list of keys separated by commas"};
  for (const std::string& name : *names)
    if (!terminal::IsKeyName(name))
      return UsageError{"--expect: " + Quoted(name) +
                        " is not a key pik knows (ctrl-a..ctrl-z, alt-a..alt-z, alt-0..alt-9, f1..f12)"};
  o.expect = std::move(*names);
  return std::nullopt;
}

// A number of rows from 1 to `most`, or nullopt.
std::optional<std::int32_t> RowCount(const std::string& text, std::int32_t most) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!IsDigits(text) || ec != std::errc() || end != text.data() + text.size() || v < 1 || v > most)
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

Outcome StoreLimit(Options& o, string_view, const Value& text) {
  o.limit = RowCount(*text, kMaxRows);
  if (!o.limit)
    return UsageError{"--limit " + Quoted(*text) + " is not a number of rows from 1 to " +
                      std::to_string(kMaxRows)};
  return std::nullopt;
}

Outcome StoreInline(Options& o, string_view, const Value& text) {
  if (!text) {
    o.inlineRows = kDefaultInlineRows;
    return std::nullopt;
  }
  o.inlineRows = RowCount(*text, kMaxInlineRows);
  if (!o.inlineRows)
    return UsageError{"--inline=" + Quoted(*text) + " is not a number of rows from 1 to " +
                      std::to_string(kMaxInlineRows)};
  return std::nullopt;
}

using VF = ValueForm;
constexpr string_view kOneInput = "only one of --tsv, --csv and --lines, once";
constexpr string_view kOneOutput = "only one of --raw and --json, once";

constexpr OptionRow kOptions[] = {
    {"--db", 0, VF::kRequired, Given<&Options::db>, StoreText<&Options::db>},
    {"--odbc", 0, VF::kRequired, Given<&Options::odbc>, StoreText<&Options::odbc>},
    {"--odbc-file", 0, VF::kRequired, Given<&Options::odbcFile>, StoreText<&Options::odbcFile>},
    {"--dsn", 0, VF::kRequired, Given<&Options::dsn>, StoreText<&Options::dsn>},
    {"--odbc-env", 0, VF::kNone, nullptr, SetFlag<&Options::odbcEnv>},
    {"--pg", 0, VF::kOptional, Given<&Options::pg>, StoreText<&Options::pg>},
    {"--pg-file", 0, VF::kRequired, Given<&Options::pgFile>, StoreText<&Options::pgFile>},
    {"--pg-env", 0, VF::kNone, nullptr, SetFlag<&Options::pgEnv>},
    {"--allow-server-roles", 0, VF::kNone, nullptr, SetFlag<&Options::allowServerRoles>},
    {"--sql", 's', VF::kRequired, Given<&Options::sql>, StoreText<&Options::sql>},
    {"--title", 't', VF::kRequired, Given<&Options::title>, StoreText<&Options::title>},
    {"--height", 0, VF::kRequired, Given<&Options::height>, StoreSize<&Options::height>},
    {"--width", 0, VF::kRequired, Given<&Options::width>, StoreSize<&Options::width>},
    {"--header", 0, VF::kRequired, nullptr, StoreHeader},
    {"--tsv", 0, VF::kRequired, InputGiven, StoreInput<InputFormat::kTsv>, kOneInput},
    {"--csv", 0, VF::kRequired, InputGiven, StoreInput<InputFormat::kCsv>, kOneInput},
    {"--lines", 0, VF::kRequired, InputGiven, StoreInput<InputFormat::kLines>, kOneInput},
    {"--no-header-line", 0, VF::kNone, nullptr, StoreNoHeaderLine},
    {"--param", 'p', VF::kRequired, nullptr, StoreParam},
    {"--json", 'j', VF::kNone, OutputGiven, StoreOutput<OutputFormat::kJson>, kOneOutput},
    {"--raw", 'r', VF::kNone, OutputGiven, StoreOutput<OutputFormat::kRaw>, kOneOutput},
    {"--print", 0, VF::kRequired, ListGiven<&Options::print>, StorePrint},
    {"--limit", 0, VF::kRequired, Given<&Options::limit>, StoreLimit},
    {"--strict", 0, VF::kNone, nullptr, SetFlag<&Options::strict>},
    {"--select-1", '1', VF::kNone, nullptr, SetFlag<&Options::selectOne>},
    {"--demo", 0, VF::kNone, nullptr, SetFlag<&Options::demo>},
    {"--version", 'V', VF::kNone, nullptr, SetFlag<&Options::version>},
    {"--query", 'q', VF::kRequired, Given<&Options::query>, StoreText<&Options::query>},
    {"--print-query", 0, VF::kNone, nullptr, SetFlag<&Options::printQuery>},
    {"--expect", 0, VF::kRequired, ListGiven<&Options::expect>, StoreExpect},
    {"--inline", 0, VF::kAttached, Given<&Options::inlineRows>, StoreInline},
    {"--help", 'h', VF::kNone, nullptr, SetFlag<&Options::help>},
};

// An argument split into the option it names and a value attached to it:
// "--name=value", or "-xvalue" for a short form that takes a value. No row
// when it names none.
struct Split {
  const OptionRow* row = nullptr;
  std::string name;
  Value attached;
};

Split SplitArgument(string_view arg) {
  Split split{nullptr, std::string(arg), std::nullopt};
  if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
    for (const OptionRow& row : kOptions) {
      if (row.letter != arg[1] || (row.form == ValueForm::kNone && arg.size() > 2)) continue;
      if (arg.size() > 2) split.attached = std::string(arg.substr(2));
      split.row = &row;
      split.name = row.name;
      return split;
    }
    return split;
  }
  if (arg.starts_with("--")) {
    if (const std::size_t eq = arg.find('='); eq != string_view::npos) {
      split.attached = std::string(arg.substr(eq + 1));
      split.name.resize(eq);
    }
    for (const OptionRow& row : kOptions)
      if (row.name == split.name) split.row = &row;
  }
  return split;
}

}  // namespace

std::variant<Size, UsageError> ParseSize(string_view what, string_view text) {
  Size size;
  string_view digits = text;
  if (!digits.empty() && digits.back() == 'c') {
    size.unit = Size::Unit::kCells;
    digits.remove_suffix(1);
  }
  const std::string shown = std::string(what) + " " + Quoted(text);
  if (!digits.empty() && digits.front() == '-' && IsDigits(digits.substr(1)))
    return UsageError{shown + " is negative"};
  if (!IsDigits(digits)) return UsageError{shown + " is not a number of twips, nor of cells with the suffix c"};
  const std::int32_t limit = size.unit == Size::Unit::kCells ? kMaxCells : kMaxTwips;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size() || v > limit) {
    return UsageError{shown + " is too large (at most " + std::to_string(kMaxTwips) + " twips or " +
                      std::to_string(kMaxCells) + "c)"};
  }
  size.value = static_cast<std::int32_t>(v);
  return size;
}

ParseResult ParseArguments(std::span<const string_view> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    Split arg = SplitArgument(args[i]);
    if (arg.row == nullptr) {
      if (arg.name.starts_with('-') && arg.name != "-") return UsageError{"unknown option " + arg.name};
      return UsageError{"unexpected argument " + arg.name};
    }
    const OptionRow& row = *arg.row;
    if (row.form == ValueForm::kNone && arg.attached) return UsageError{arg.name + " takes no value"};
    if (row.given != nullptr && row.given(o))
      return UsageError{row.twice.empty() ? arg.name + " is given twice" : std::string(row.twice)};
    Value value = std::move(arg.attached);
    if (!value && row.form == ValueForm::kRequired) {
      if (i + 1 >= args.size()) return UsageError{arg.name + " needs a value"};
      value = std::string(args[++i]);
    } else if (!value && row.form == ValueForm::kOptional && i + 1 < args.size() &&
               !args[i + 1].starts_with("-")) {
      value = std::string(args[++i]);
    }
    if (Outcome error = row.store(o, arg.name, value)) return *error;
  }
  if (o.help || o.version) return o;
  if (o.limit && o.strict) return UsageError{"--limit and --strict exclude each other"};
  if (!o.headerLine && (o.input == InputFormat::kNone || o.input == InputFormat::kLines))
    return UsageError{"--no-header-line needs --tsv or --csv"};
  if (o.input == InputFormat::kLines &&
      (o.sql || !o.headers.empty() || !o.print.empty() || o.output == OutputFormat::kJson))
    return UsageError{"--lines shows and prints each line as it is: no --sql, --header, --print or --json"};
  const int odbcSources = (o.odbc ? 1 : 0) + (o.odbcFile ? 1 : 0) + (o.dsn ? 1 : 0) + (o.odbcEnv ? 1 : 0);
  const int pgSources = (o.pg ? 1 : 0) + (o.pgFile ? 1 : 0) + (o.pgEnv ? 1 : 0);
  if (odbcSources + pgSources > 0) {
    if (odbcSources + pgSources > 1 || o.db || o.input != InputFormat::kNone || o.demo)
      return UsageError{
          "one source of rows: --db, --tsv, --csv, --demo, --odbc, --odbc-file, --odbc-env, --dsn, --pg, "
          "--pg-file "
          "or --pg-env"};
    if (!o.sql) return UsageError{"--sql QUERY is missing"};
    return o;
  }
  if (o.demo) {
    if (o.db || o.sql || o.input != InputFormat::kNone || !o.params.empty())
      return UsageError{"--demo brings its own data: no --db, --sql, --tsv, --csv or --param"};
    return o;
  }
  if (o.input != InputFormat::kNone) {
    if (o.db)
      return UsageError{"--db and --" +
                        std::string(o.input == InputFormat::kTsv   ? "tsv"
                                    : o.input == InputFormat::kCsv ? "csv"
                                                                   : "lines") +
                        " exclude each other"};
    return o;  // without --sql, every row of the input
  }
  if (!o.db)
    return UsageError{
        "--db FILE is missing (or --tsv FILE, --csv FILE, --odbc CONNECTION, --dsn NAME, --pg [CONNINFO])"};
  if (!o.sql) return UsageError{"--sql QUERY is missing"};
  return o;
}

}  // namespace pik_app
