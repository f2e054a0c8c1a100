// One pick cycle on a SQLite database through the headless host: the
// scripted user selects a row and presses Enter; the program prints how the
// cycle ended and the chosen row's texts.
//
//   headless_pick DATABASE [ROW]
#include <cstdio>
#include <cstdlib>
#include <string>

// [doc:includes]
#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"
// [doc-end]

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: headless_pick DATABASE [ROW]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int row = argc > 2 ? std::atoi(argv[2]) : 2;
  // [doc:connection]
  std::shared_ptr<sqlite::Connection> conn;
  try {
    conn = sqlite::Connection::OpenFile(path, true);  // read-only
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), e.what());
    return 2;
  }
  // [doc-end]

  // [doc:host]
  sqlite::DataAccess data;  // where the host gets its recordsets
  headless::Host host(data);
  headless::Site site;  // told when a stored property changes
  // [doc-end]
  // [doc:control]
  control::Pik pik(host, site);
  pik.ActiveConnection(conn);
  pik.PikTitle(u"Pick a product");
  pik.PikSQL(u"SELECT code, name, category, price FROM products ORDER BY code");
  pik.AddHeader(0, u"Code", 900);  // column, title, width in twips
  pik.AddHeader(1, u"Name", 2400);
  pik.AddHeader(2, u"Category", 1500);
  pik.AddHeader(3, u"Price", 900);
  // [doc-end]

  // [doc:show]
  host.Script({headless::Action::SelectRow(row), headless::Action::Enter()});
  const rt::Boolean picked = pik.ShowPik();
  // [doc-end]
  // [doc:errors]
  // A failed query, like every error of the cycle, reached the user as a
  // message box ("number-description") and ended the cycle as a cancel.
  for (const headless::Message& m : host.Messages())
    std::printf("message (style %d): %s\n", m.style, rt::ToUtf8(m.prompt).c_str());
  // [doc-end]

  // [doc:results]
  std::printf("ShowPik=%d Cancel=%d EmptyList=%d\n", picked, pik.Cancel(), pik.EmptyList());
  if (pik.Cancel() == rt::False) {
    std::string line;
    for (rt::Int16 i = 0; i <= 3; ++i) {
      if (i > 0) line += '\t';
      line += rt::ToUtf8(pik.SelectedText(i));
    }
    std::printf("chosen row: %s\n", line.c_str());
  }
  // [doc-end]
  return picked == rt::True ? 0 : 1;
}
