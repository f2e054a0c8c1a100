// A program with signal handlers of its own around a pick in the terminal
// (/dev/tty). SIGUSR1 asks it to show the pick again, SIGTERM to end; the
// handlers, an atexit hook and a destructor append marks to the file
// MARKS, and so does each pick's end: how it ended, and by what signal.
//
//   terminal_signals DATABASE QUERY MARKS [host]
// QUERY: two columns, a code and a name.
// With "host" the terminal host takes the signals over while the pick is
// up: a signal ends the pick as a cancel, then goes to the handler here.
// Without it they stay this program's: its handlers run and the pick goes
// on. Exits 0 picked, 1 cancelled, 2 an error, 3 no rows, 4 told to end.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/terminal_host.h"

namespace {

constexpr int kPicked = 0, kCancelled = 1, kError = 2, kNoRows = 3, kToldToEnd = 4;

int g_marks = -1;
volatile std::sig_atomic_t g_end = 0;
volatile std::sig_atomic_t g_again = 0;

// Safe in a handler: one write of a constant text.
void Mark(const char* text) {
  if (g_marks >= 0) (void)!write(g_marks, text, std::strlen(text));
}

extern "C" {
static void OnUser1(int) {
  g_again = 1;
  Mark("handler: SIGUSR1\n");
}
static void OnTerm(int) {
  g_end = 1;
  Mark("handler: SIGTERM\n");
}
static void AtExit() { Mark("atexit\n"); }
}

struct MarkWhenDestroyed {
  ~MarkWhenDestroyed() { Mark("destructor\n"); }
};

class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

void Handle(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "host")) {
    std::fprintf(stderr, "usage: terminal_signals DATABASE QUERY MARKS [host]\n");
    return kError;
  }
  g_marks = open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (g_marks < 0) {
    std::perror(argv[3]);
    return kError;
  }
  std::setlocale(LC_ALL, "");
  Handle(SIGUSR1, OnUser1);
  Handle(SIGTERM, OnTerm);
  std::atexit(AtExit);
  const MarkWhenDestroyed mark;
  try {
    auto conn = sqlite::Connection::OpenFile(argv[1], true);
    sqlite::DataAccess data;
    // [doc:signals-option]
    terminal::Host::Options options;
    options.takeOverSignals = argc == 5;  // the host's while the pick is up
    terminal::Host host(data, options);
    // [doc-end]
    host.Open();
    Site site;
    control::Pik pik(host, site);
    pik.ActiveConnection(conn);
    pik.PikTitle(u"Pick a row");
    pik.AddHeader(0, u"Code", 1200);
    pik.AddHeader(1, u"Name", 2400);
    pik.PikSQL(rt::FromUtf8(argv[2]));
    for (;;) {
      g_again = 0;
      // [doc:signals-end]
      pik.ShowPik();
      host.Close();
      // The signal that ended the pick as a cancel (SIGINT for Ctrl+C),
      // or 0; taken over, the program's handler has had it by now.
      const int signal = host.EndingSignal();
      // [doc-end]
      const std::string line = "pick: cancel=" + std::string(pik.Cancel() == rt::True ? "yes" : "no") +
                               " signal=" + std::to_string(signal) + "\n";
      Mark(line.c_str());
      if (g_end != 0) return kToldToEnd;
      if (g_again == 0) break;
    }
    if (pik.EmptyList() == rt::True) return kNoRows;
    if (pik.Cancel() == rt::True) return kCancelled;
    std::printf("%s\n", rt::ToUtf8(pik.SelectedText(0)).c_str());
    return kPicked;
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "terminal_signals: %s\n", e.what());
    return kError;
  }
}
