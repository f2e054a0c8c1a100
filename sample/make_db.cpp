// Makes a SQLite database from a file of SQL statements; the bundled sample
// database is kept as its SQL text and made at build time.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/sqlite/sqlite_data.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pik_make_db SQL-FILE DATABASE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "pik_make_db: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream sql;
  sql << in.rdbuf();
  std::remove(argv[2]);
  try {
    auto db = sqlite::Connection::OpenFile(argv[2], false);
    db->Execute(sql.str());
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "pik_make_db: %s\n", e.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
