// The plugin: PIK's archives linked in, one entry point shown.
#include <cstdio>
#include <exception>
#include <string>

#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"
#include "plugin_entry.h"

namespace {

// Cuts text longer than size - 1 bytes and still ends it with a zero byte; the status passes
// through so that a caller can fill the buffer and return in one statement.
int Answer(const std::string& text, char* out, std::size_t size, int status) {
  std::snprintf(out, size, "%s", text.c_str());
  return status;
}

}  // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by the string in kPickEntry; the two
// must stay the same.
extern "C" __attribute__((visibility("default"))) int pik_plugin_pick(const char* database, int row, char* out,
                                                                      std::size_t size) {
  // Nothing may leave through the C entry point but its answer.
  try {
    auto conn = sqlite::Connection::OpenFile(database, true);
    sqlite::DataAccess data;
    // Built on data, as pik is on host and site; destruction runs in reverse, so pik goes first.
    headless::Host host(data);
    headless::Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(conn);
    pik.PikSQL(u"SELECT code, name FROM products ORDER BY code");
    pik.AddHeader(0, u"Code", 900);
    pik.AddHeader(1, u"Name", 2400);
    // Queued before ShowPik, which plays it. Rows count from 0 in the order of code: row 1 is the
    // second lowest code.
    host.Script({headless::Action::SelectRow(row), headless::Action::Enter()});
    if (pik.ShowPik() != rt::True || pik.Cancel() != rt::False) return Answer("no row picked", out, size, 1);
    return Answer(rt::ToUtf8(pik.SelectedText(0)) + '\t' + rt::ToUtf8(pik.SelectedText(1)), out, size, 0);
  } catch (const std::exception& e) {
    return Answer(e.what(), out, size, 1);
  }
}
