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

// The short forms of the common options; those with a value take it
// attached (-qtext) or as the next argument (-q text).
struct ShortOption {
  char letter;
  const char* name;
  bool takesValue;
};
constexpr ShortOption kShortOptions[] = {
    {'q', "--query", true}, {'s', "--sql", true},       {'t', "--title", true},
    {'p', "--param", true}, {'1', "--select-1", false}, {'j', "--json", false},
    {'r', "--raw", false},  {'h', "--help", false},     {'V', "--version", false},
};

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
    std::string arg(args[i]);
    std::optional<std::string> attachedValue;
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      for (const ShortOption& so : kShortOptions) {
        if (so.letter != arg[1] || (!so.takesValue && arg.size() > 2)) continue;
        if (arg.size() > 2) attachedValue = arg.substr(2);
        arg = so.name;
        break;
      }
    } else if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        attachedValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    std::optional<UsageError> error;
    auto value = [&]() -> std::optional<std::string> {
      if (attachedValue) return attachedValue;
      if (i + 1 >= args.size()) {
        error = UsageError{arg + " needs a value"};
        return std::nullopt;
      }
      return std::string(args[++i]);
    };
    auto once = [&](std::optional<std::string>& slot) {
      if (slot) {
        error = UsageError{arg + " is given twice"};
        return;
      }
      slot = value();
    };
    // A value that may be left out: the next argument is it unless it
    // looks like an option.
    auto optionalValue = [&](std::optional<std::string>& slot) {
      if (slot) {
        error = UsageError{arg + " is given twice"};
        return;
      }
      if (attachedValue) {
        slot = attachedValue;
      } else if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
        slot = std::string(args[++i]);
      } else {
        slot = std::string();
      }
    };
    auto flag = [&](bool& slot) {
      if (attachedValue) error = UsageError{arg + " takes no value"};
      slot = true;
    };
    auto size = [&](std::optional<Size>& slot) {
      if (slot) {
        error = UsageError{arg + " is given twice"};
        return;
      }
      std::optional<std::string> text = value();
      if (!text) return;
      auto parsed = ParseSize(arg, *text);
      if (auto* e = std::get_if<UsageError>(&parsed)) {
        error = *e;
      } else if (std::get<Size>(parsed).unit == Size::Unit::kCells && std::get<Size>(parsed).value == 0) {
        error = UsageError{arg + " " + Quoted(*text) + " is less than one cell"};
      } else {
        slot = std::get<Size>(parsed);
      }
    };
    auto header = [&]() {
      std::optional<std::string> h = value();
      if (!h) return;
      // The last colon splits, so that a title may hold colons itself.
      const std::size_t colon = h->rfind(':');
      if (colon == std::string::npos) {
        error = UsageError{"--header " + Quoted(*h) + " has no :WIDTH"};
        return;
      }
      auto parsed = ParseSize("--header width", string_view(*h).substr(colon + 1));
      if (auto* e = std::get_if<UsageError>(&parsed)) {
        error = *e;
        return;
      }
      o.headers.push_back({h->substr(0, colon), std::get<Size>(parsed)});
    };

    auto input = [&](InputFormat format) {
      if (o.input != InputFormat::kNone) {
        error = UsageError{"only one of --tsv, --csv and --lines, once"};
        return;
      }
      if (std::optional<std::string> path = value()) {
        o.input = format;
        o.inputPath = *path;
      }
    };
    auto expect = [&]() {
      if (!o.expect.empty()) {
        error = UsageError{"--expect is given twice"};
        return;
      }
      std::optional<std::string> keys = value();
      if (!keys) return;
      std::optional<std::vector<std::string>> names = SplitList(*keys);
      if (!names) {
        error = UsageError{"--expect " + Quoted(*keys) + " is not a list of keys separated by commas"};
        return;
      }
      for (const std::string& name : *names)
        if (!terminal::IsKeyName(name)) {
          error = UsageError{"--expect: " + Quoted(name) +
                             " is not a key pik knows (ctrl-a..ctrl-z, alt-a..alt-z, alt-0..alt-9, f1..f12)"};
          return;
        }
      o.expect = std::move(*names);
    };
    auto param = [&]() {
      std::optional<std::string> p = value();
      if (!p) return;
      const std::size_t eq = p->find('=');
      std::string name = p->substr(0, eq);
      if (!name.empty() && name[0] == ':') name.erase(0, 1);
      if (eq == std::string::npos || !IsName(name)) {
        error = UsageError{"--param " + Quoted(*p) + " is not NAME=VALUE (NAME of letters, digits and _)"};
        return;
      }
      for (const Param& q : o.params)
        if (q.name == name) {
          error = UsageError{"--param " + name + " is given twice"};
          return;
        }
      o.params.push_back({name, p->substr(eq + 1)});
    };
    auto output = [&](OutputFormat format) {
      if (attachedValue) {
        error = UsageError{arg + " takes no value"};
      } else if (o.output != OutputFormat::kEscaped) {
        error = UsageError{"only one of --raw and --json, once"};
      }
      o.output = format;
    };
    auto print = [&]() {
      if (!o.print.empty()) {
        error = UsageError{"--print is given twice"};
        return;
      }
      std::optional<std::string> p = value();
      if (!p) return;
      auto items = SplitList(*p);
      if (!items) {
        error = UsageError{"--print " + Quoted(*p) + " has an empty column; give positions or names with commas"};
        return;
      }
      o.print = std::move(*items);
    };
    // "--inline" alone or "--inline=ROWS", never ROWS as the next argument:
    // that would be taken for an argument of its own.
    auto inlineRows = [&]() {
      if (o.inlineRows) {
        error = UsageError{"--inline is given twice"};
        return;
      }
      if (!attachedValue) {
        o.inlineRows = kDefaultInlineRows;
        return;
      }
      const std::string& text = *attachedValue;
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (!IsDigits(text) || ec != std::errc() || end != text.data() + text.size() || v < 1 ||
          v > kMaxInlineRows) {
        error = UsageError{"--inline=" + Quoted(text) + " is not a number of rows from 1 to " +
                           std::to_string(kMaxInlineRows)};
        return;
      }
      o.inlineRows = static_cast<std::int32_t>(v);
    };
    auto limit = [&]() {
      if (o.limit) {
        error = UsageError{"--limit is given twice"};
        return;
      }
      std::optional<std::string> text = value();
      if (!text) return;
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
      if (!IsDigits(*text) || ec != std::errc() || end != text->data() + text->size() || v < 1 || v > kMaxRows) {
        error = UsageError{"--limit " + Quoted(*text) + " is not a number of rows from 1 to " +
                           std::to_string(kMaxRows)};
        return;
      }
      o.limit = static_cast<std::int32_t>(v);
    };

    if (arg == "--db") once(o.db);
    else if (arg == "--odbc") once(o.odbc);
    else if (arg == "--odbc-file") once(o.odbcFile);
    else if (arg == "--dsn") once(o.dsn);
    else if (arg == "--odbc-env") flag(o.odbcEnv);
    else if (arg == "--pg") optionalValue(o.pg);
    else if (arg == "--pg-file") once(o.pgFile);
    else if (arg == "--pg-env") flag(o.pgEnv);
    else if (arg == "--allow-server-roles") flag(o.allowServerRoles);
    else if (arg == "--sql") once(o.sql);
    else if (arg == "--title") once(o.title);
    else if (arg == "--height") size(o.height);
    else if (arg == "--width") size(o.width);
    else if (arg == "--header") header();
    else if (arg == "--tsv") input(InputFormat::kTsv);
    else if (arg == "--csv") input(InputFormat::kCsv);
    else if (arg == "--lines") input(InputFormat::kLines);
    else if (arg == "--no-header-line") {
      bool none = false;
      flag(none);
      o.headerLine = !none;
    } else if (arg == "--param") param();
    else if (arg == "--json") output(OutputFormat::kJson);
    else if (arg == "--raw") output(OutputFormat::kRaw);
    else if (arg == "--print") print();
    else if (arg == "--limit") limit();
    else if (arg == "--strict") flag(o.strict);
    else if (arg == "--select-1") flag(o.selectOne);
    else if (arg == "--demo") flag(o.demo);
    else if (arg == "--version") flag(o.version);
    else if (arg == "--query") once(o.query);
    else if (arg == "--print-query") flag(o.printQuery);
    else if (arg == "--expect") expect();
    else if (arg == "--inline") inlineRows();
    else if (arg == "--help") flag(o.help);
    else if (arg.rfind('-', 0) == 0 && arg != "-") error = UsageError{"unknown option " + arg};
    else error = UsageError{"unexpected argument " + arg};
    if (error) return *error;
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
