// pik: picks one row of a query's result in the terminal and prints it.
//
// An application of the control like any other: it hands the control its
// database connection, the column headers, the title, size and query, runs
// one pick cycle and prints the chosen row's texts.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "apps/pik/argument_secrets.h"
#include "apps/pik/core_dumps.h"
#include "apps/pik/failure.h"
#include "apps/pik/help.h"
#include "apps/pik/interrupt.h"
#include "apps/pik/message.h"
#include "apps/pik/options.h"
#include "apps/pik/run.h"

namespace {

constexpr char kUsageHint[] = " (see pik --help)";

int Fail(const std::string& message, std::string_view hint = {}) {
  pik_app::Say(message, hint);
  return pik_app::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: the arguments and the environment may already
  // hold a password.
  pik_app::NoCoreDumps();
  pik_app::EndOnSignals();
  std::setlocale(LC_ALL, "");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  pik_app::ParseResult parsed = pik_app::ParseArguments(args);
  // Read into owned strings: the passwords in argv go before anything
  // connects, so that ps shows them for no longer than the parse.
  pik_app::BlankPasswordsInArguments(argc, argv);
  if (auto* u = std::get_if<pik_app::UsageError>(&parsed)) return Fail(u->message, kUsageHint);
  const pik_app::Options& o = std::get<pik_app::Options>(parsed);
  if (o.help) {
    std::fputs(pik_app::kHelpText, stdout);
    return pik_app::kExitPicked;
  }
  if (o.version) {
    std::printf("pik %s\n", PIK_VERSION);
    return pik_app::kExitPicked;
  }
  try {
    return pik_app::Run(o);
  } catch (const pik_app::Failure& f) {
    return Fail(f.message);
  } catch (const std::bad_alloc&) {
    // Said without asking for memory; the terminal was given back on the
    // way out.
    constexpr char kOutOfMemory[] = "pik: out of memory\n";
    (void)!write(STDERR_FILENO, kOutOfMemory, sizeof kOutOfMemory - 1);
    return pik_app::kExitError;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
