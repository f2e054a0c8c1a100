#include "apps/pik/options.h"

#include <charconv>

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
  if (!IsDigits(digits))
    return UsageError{shown + " is not a number of twips, nor of cells with the suffix c"};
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
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    std::optional<UsageError> error;
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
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
    auto flag = [&](bool& slot) {
      if (inlineValue) error = UsageError{arg + " takes no value"};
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

    if (arg == "--db") once(o.db);
    else if (arg == "--sql") once(o.sql);
    else if (arg == "--title") once(o.title);
    else if (arg == "--height") size(o.height);
    else if (arg == "--width") size(o.width);
    else if (arg == "--header") header();
    else if (arg == "--json") flag(o.json);
    else if (arg == "--demo") flag(o.demo);
    else if (arg == "--help" || arg == "-h") flag(o.help);
    else if (arg.rfind("-", 0) == 0 && arg != "-") error = UsageError{"unknown option " + arg};
    else error = UsageError{"unexpected argument " + arg};
    if (error) return *error;
  }
  if (o.help) return o;
  if (o.demo) {
    if (o.db || o.sql || o.title || o.height || o.width || !o.headers.empty())
      return UsageError{"--demo takes no other option than --json"};
    return o;
  }
  if (!o.db) return UsageError{"--db FILE is missing"};
  if (!o.sql) return UsageError{"--sql QUERY is missing"};
  return o;
}

}  // namespace pik_app
