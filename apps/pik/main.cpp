// pik: picks one row of a query's result in the terminal and prints it.
//
// An application of the control like any other: it hands the control its
// database connection, the column headers, the title, size and query, runs
// one pick cycle and prints the chosen row's texts.
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/pik/help.h"
#include "apps/pik/options.h"
#include "apps/pik/output.h"
#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/terminal_host.h"

namespace {

using pik_app::Size;

// A size for the control, in twips: cells at the terminal's scale.
rt::Int16 Twips(const Size& size) {
  const std::int32_t twips = size.unit == Size::Unit::kCells ? size.value * pik_app::kTwipsPerCell : size.value;
  return rt::CInt16(twips);
}

// The program has no container that stores the control's settings.
class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "pik: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  pik_app::ParseResult parsed = pik_app::ParseArguments(args);
  if (auto* u = std::get_if<pik_app::UsageError>(&parsed)) return Fail(u->message + " (see pik --help)");
  const pik_app::Options& o = std::get<pik_app::Options>(parsed);
  if (o.help) {
    std::fputs(pik_app::kHelpText, stdout);
    return 0;
  }

  std::vector<std::pair<rt::Text, rt::Int16>> headers;
  std::optional<rt::Int16> height, width;
  rt::Text title = u"Select from List";
  std::string db, sql;
  if (o.demo) {
    db = PIK_SAMPLE_DB;
    sql = "SELECT code, name, category, price FROM products ORDER BY code";
    title = u"Pick a product";
    headers = {{u"Code", 900}, {u"Name", 2400}, {u"Category", 1500}, {u"Price", 900}};
    width = 7000;
  } else {
    db = *o.db;
    sql = *o.sql;
    if (o.title) title = rt::FromUtf8(*o.title);
    if (o.height) height = Twips(*o.height);
    if (o.width) width = Twips(*o.width);
    for (const pik_app::HeaderOption& h : o.headers) headers.emplace_back(rt::FromUtf8(h.title), Twips(h.width));
  }

  std::shared_ptr<sqlite::Connection> conn;
  try {
    conn = sqlite::Connection::OpenFile(db, true);
  } catch (const rt::Error& e) {
    return Fail("cannot open the database " + db + ": " + rt::ToUtf8(e.Description()));
  }

  sqlite::DataAccess data;
  terminal::Host host(data);
  try {
    host.Open();
  } catch (const rt::Error& e) {
    return Fail(rt::ToUtf8(e.Description()));
  }

  Site site;
  control::Pik pik(host, site);
  rt::Boolean picked;
  try {
    pik.ActiveConnection(conn);
    for (std::size_t i = 0; i < headers.size(); ++i)
      pik.AddHeader(rt::CInt16(static_cast<std::int64_t>(i)), headers[i].first, headers[i].second);
    pik.PikTitle(title);
    if (height) pik.PikHeight(*height);
    if (width) pik.PikWidth(*width);
    pik.PikSQL(rt::FromUtf8(sql));
    picked = pik.ShowPik();
  } catch (const rt::Error& e) {
    host.Close();
    return Fail(rt::ToUtf8(e.Description()));
  } catch (const std::exception& e) {
    // Whatever went wrong, the terminal is given back before the message.
    host.Close();
    return Fail(e.what());
  }
  host.Close();
  (void)picked;

  if (pik.EmptyList() == rt::True) return 3;
  if (pik.Cancel() == rt::True) return 1;

  // Every column of the chosen row: the control answers up to its last
  // column and refuses the index after it.
  std::vector<std::string> texts;
  for (rt::Int16 i = 0;; i = rt::Inc(i)) {
    try {
      texts.push_back(rt::ToUtf8(pik.SelectedText(i)));
    } catch (const rt::Error& e) {
      if (e.Number() != rt::err::kSubscriptOutOfRange) return Fail(rt::ToUtf8(e.Description()));
      break;
    }
    if (i == 32767) break;
  }
  std::string line;
  if (o.json) {
    line = pik_app::JsonLine(texts);
  } else {
    for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? "\t" : "") + texts[i];
    line += '\n';
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
