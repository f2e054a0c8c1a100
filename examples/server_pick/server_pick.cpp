// One pick cycle on a server database over ODBC through the headless host,
// the scripted user taking the first row. The connection string comes from
// the environment variable PIK_ODBC, so that its password is not on the
// command line.
//
//   PIK_ODBC='Driver={PostgreSQL Unicode};Server=...;Pwd=...' server_pick QUERY
// Exits 0 picked, 1 cancelled or no rows, 2 an error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/odbc/any_data_access.h"
#include "platform/odbc/odbc_data.h"

int main(int argc, char** argv) {
  const char* connectionString = std::getenv("PIK_ODBC");
  if (argc != 2 || connectionString == nullptr) {
    std::fprintf(stderr, "usage: PIK_ODBC=CONNECTION server_pick QUERY\n");
    return 2;
  }
  try {
    // [doc:server]
    auto conn = odbc::Connection::Open(connectionString);  // or OpenDsn("shop")
    odbc::AnyDataAccess data;                              // SQLite and ODBC connections alike
    headless::Host host(data);
    headless::Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(conn);
    // [doc-end]
    pik.PikTitle(u"Pick a row");
    pik.PikSQL(rt::FromUtf8(argv[1]));
    pik.AddHeader(0, u"Code", 900);
    pik.AddHeader(1, u"Name", 2400);
    host.Script({headless::Action::SelectRow(0), headless::Action::Enter()});
    const rt::Boolean picked = pik.ShowPik();
    for (const headless::Message& m : host.Messages())
      std::fprintf(stderr, "server_pick: %s\n", rt::ToUtf8(m.prompt).c_str());
    if (picked == rt::False) return 1;
    std::printf("%s\t%s\n", rt::ToUtf8(pik.SelectedText(0)).c_str(), rt::ToUtf8(pik.SelectedText(1)).c_str());
    return 0;
  } catch (const rt::Error& e) {
    // Open's errors carry the driver's state and message, never the password.
    std::fprintf(stderr, "server_pick: %s\n", e.what());
    return 2;
  }
}
