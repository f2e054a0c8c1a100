// A pick cycle on the terminal host with the host's own options, for the
// list view's tests in a real terminal:
//   list_view_driver --db FILE --sql QUERY [--header TEXT:TWIPS]...
//       [--width TWIPS] [--height TWIPS] [--fill] [--fit] [--notice TEXT]
// Prints the chosen row's texts, tab-separated, every column up to the
// control's last; exits 0 picked, 1 cancelled, 3 no rows, 2 anything else.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/terminal_host.h"

namespace {

class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "list_view_driver: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::string db, sql, notice;
  std::vector<std::string> headers;
  int width = -1, height = -1;
  terminal::Host::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(Fail(a + " needs a value"));
      return argv[++i];
    };
    if (a == "--db") db = value();
    else if (a == "--sql") sql = value();
    else if (a == "--header") headers.push_back(value());
    else if (a == "--width") width = std::atoi(value().c_str());
    else if (a == "--height") height = std::atoi(value().c_str());
    else if (a == "--notice") notice = value();
    else if (a == "--fill") options.fillTerminal = true;
    else if (a == "--fit") options.fitColumns = true;
    else return Fail("unknown option " + a);
  }
  try {
    auto conn = sqlite::Connection::OpenFile(db, true);
    sqlite::DataAccess data;
    terminal::Host host(data, options);
    host.Open();
    host.SetNotice(rt::FromUtf8(notice));
    Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(conn);
    for (std::size_t i = 0; i < headers.size(); ++i) {
      const std::size_t colon = headers[i].rfind(':');
      pik.AddHeader(rt::CInt16(static_cast<std::int64_t>(i)), rt::FromUtf8(headers[i].substr(0, colon)),
                    rt::TextToInt16(rt::FromUtf8(headers[i].substr(colon + 1))));
    }
    pik.PikTitle(u"List");
    if (width >= 0) pik.PikWidth(rt::CInt16(width));
    if (height >= 0) pik.PikHeight(rt::CInt16(height));
    pik.PikSQL(rt::FromUtf8(sql));
    pik.ShowPik();
    host.Close();
    if (pik.EmptyList() == rt::True) return 3;
    if (pik.Cancel() == rt::True) return 1;
    std::string line;
    for (rt::Int16 i = 0;; i = rt::Inc(i)) {
      try {
        line += (i ? "\t" : "") + rt::ToUtf8(pik.SelectedText(i));
      } catch (const rt::Error& e) {
        if (e.Number() != rt::err::kSubscriptOutOfRange) throw;
        break;
      }
    }
    std::printf("%s\n", line.c_str());
    return 0;
  } catch (const rt::Error& e) {
    return Fail(rt::ToUtf8(e.Description()));
  }
}
