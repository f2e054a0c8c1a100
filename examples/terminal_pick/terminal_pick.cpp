// One pick cycle on a SQLite database in the terminal (/dev/tty): the user
// moves with the arrows, picks with Enter and cancels with Esc; the chosen
// row's texts are printed on standard output.
//
//   terminal_pick DATABASE QUERY
// Exits 0 picked, 1 cancelled, 2 an error, 3 no rows.
#include <clocale>
#include <cstdio>
#include <string>

#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/terminal_host.h"

namespace {

// The program keeps no design-time properties: nothing to hear of.
class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_pick DATABASE QUERY\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");  // the terminal's characters
  try {
    auto conn = sqlite::Connection::OpenFile(argv[1], true);
    // [doc:terminal-host]
    sqlite::DataAccess data;
    terminal::Host::Options options;
    options.fitColumns = true;  // columns as wide as their texts
    terminal::Host host(data, options);
    host.Open();  // raises an rt::Error when there is no usable terminal
    Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(conn);
    pik.PikTitle(u"Pick a row");
    pik.PikSQL(rt::FromUtf8(argv[2]));
    pik.ShowPik();
    host.Close();  // the screen as it was, before printing
    // [doc-end]
    if (pik.EmptyList() == rt::True) return 3;
    if (pik.Cancel() == rt::True) return 1;
    std::printf("%s\n", rt::ToUtf8(pik.SelectedText(0)).c_str());
    return 0;
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "terminal_pick: %s\n", e.what());
    return 2;
  }
}
