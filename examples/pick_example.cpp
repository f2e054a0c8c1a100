// One pick cycle on the sample database through the headless host: the
// scripted user selects a row and presses Enter; the program prints how the
// cycle ended and the chosen row's texts.
//
//   pik_example [DATABASE [ROW]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : PIK_SAMPLE_DB;
  const int row = argc > 2 ? std::atoi(argv[2]) : 2;
  std::shared_ptr<sqlite::Connection> conn;
  try {
    conn = sqlite::Connection::OpenFile(path, true);
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "pik_example: cannot open %s: %s\n", path.c_str(), e.what());
    return 2;
  }

  sqlite::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(conn);
  pik.PikTitle(u"Pick a product");
  pik.PikSQL(u"SELECT code, name, category, price FROM products ORDER BY code");
  pik.AddHeader(0, u"Code", 900);
  pik.AddHeader(1, u"Name", 2400);
  pik.AddHeader(2, u"Category", 1500);
  pik.AddHeader(3, u"Price", 900);

  host.Script({headless::Action::SelectRow(row), headless::Action::Enter()});
  const rt::Boolean picked = pik.ShowPik();
  for (const headless::Message& m : host.Messages())
    std::printf("message (style %d): %s\n", m.style, rt::ToUtf8(m.prompt).c_str());

  std::printf("ShowPik=%d Cancel=%d EmptyList=%d\n", picked, pik.Cancel(), pik.EmptyList());
  if (pik.Cancel() == rt::False) {
    std::string line;
    for (rt::Int16 i = 0; i <= 3; ++i) {
      if (i > 0) line += '\t';
      line += rt::ToUtf8(pik.SelectedText(i));
    }
    std::printf("chosen row: %s\n", line.c_str());
  }
  return picked == rt::True ? 0 : 1;
}
