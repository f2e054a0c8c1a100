// The pik command's argument parsing on any argument list: a result or a
// usage error, the same for the same arguments, and options that hold
// together (a database and a query, or rows to read, or a server and a
// query, or the demo's own data, unless --help or --version; sizes within
// their range).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/options.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr const char* kWords[] = {
    "--db",       "--sql", "--title", "--height", "--width", "--header",  "--json",    "--demo",
    "--help",     "-h",    "-",       "--",       "--db=",   "--height=", "--header=", "--json=",
    "c",          "0c",    "32767",   "32768",    "273c",    "274c",      "a:b:1",     ":",
    "--tsv",      "--csv", "--param", "--print",  "--limit", "--strict",  "--version", "--no-header-line",
    "--select-1", "--raw", "--json=", "name:v",   "--pg",    "--pg-file", "--pg-env",  "--lines",
    "--odbc",     "-q",    "-s",      "-1",       "--query", "--expect",  "ctrl-x,f2", "--print-query"};
constexpr int kMaxArgs = 12;
constexpr std::size_t kMaxArg = 24;

bool Same(const pik_app::ParseResult& a, const pik_app::ParseResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* e = std::get_if<pik_app::UsageError>(&a))
    return e->message == std::get<pik_app::UsageError>(b).message;
  return std::get<pik_app::Options>(a) == std::get<pik_app::Options>(b);
}

void CheckSize(const pik_app::Size& s) {
  FUZZ_CHECK(s.value >= 0);
  if (s.unit == pik_app::Size::Unit::kCells) FUZZ_CHECK(s.value <= pik_app::kMaxCells);
  else FUZZ_CHECK(s.value <= pik_app::kMaxTwips);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> owned;
  const int n = in.ConsumeIntegralInRange<int>(0, kMaxArgs);
  for (int i = 0; i < n; ++i) {
    if (in.ConsumeBool())
      owned.emplace_back(kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)]);
    else owned.push_back("");
    owned.back() += in.ConsumeRandomLengthString(kMaxArg);
  }
  const std::vector<std::string_view> args(owned.begin(), owned.end());

  const pik_app::ParseResult r = pik_app::ParseArguments(args);
  FUZZ_CHECK(Same(r, pik_app::ParseArguments(args)));
  if (const auto* e = std::get_if<pik_app::UsageError>(&r)) {
    FUZZ_CHECK(!e->message.empty());
  } else {
    const pik_app::Options& o = std::get<pik_app::Options>(r);
    const bool rows = o.input != pik_app::InputFormat::kNone;  // read from --tsv, --csv or --lines
    const bool server = o.odbc || o.odbcFile || o.dsn || o.odbcEnv || o.pg || o.pgFile || o.pgEnv;
    if (!o.help && !o.version) {
      if (o.demo) FUZZ_CHECK(!o.db && !o.sql && !rows && o.params.empty());  // it brings its own data
      else if (rows) FUZZ_CHECK(!o.db);
      else if (server) FUZZ_CHECK(!o.db && o.sql);  // one source of rows, and a query for it
      else FUZZ_CHECK(o.db && o.sql);
      FUZZ_CHECK(!(o.limit && o.strict));
      if (!o.headerLine) FUZZ_CHECK(rows && o.input != pik_app::InputFormat::kLines);
      if (o.input == pik_app::InputFormat::kLines) FUZZ_CHECK(!o.sql && o.headers.empty() && o.print.empty());
    }
    if (o.height) CheckSize(*o.height);
    if (o.width) CheckSize(*o.width);
    for (const auto& h : o.headers) CheckSize(h.width);
  }

  // A size written plainly reads back as itself.
  const std::string text = in.ConsumeRemainingBytesAsString();
  const auto parsed = pik_app::ParseSize("--width", text);
  if (const auto* s = std::get_if<pik_app::Size>(&parsed)) {
    CheckSize(*s);
    const std::string plain = std::to_string(s->value) + (s->unit == pik_app::Size::Unit::kCells ? "c" : "");
    const auto again = pik_app::ParseSize("--width", plain);
    FUZZ_CHECK(std::holds_alternative<pik_app::Size>(again) && std::get<pik_app::Size>(again) == *s);
  }
  return 0;
}
