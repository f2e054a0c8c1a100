/*
 * Gives the terminal tests their database, their command lines and their common checks. The
 * database is made in a fresh folder under /tmp at the first call of DbPath or DbDir, shared by
 * the tests of the process and removed at its exit, so a change one test makes is seen by the
 * next. The command builders return argument lists that start with the program, ready for a
 * Terminal. The checks poll that terminal and report through googletest or a returned bool.
 */
#include "tests/terminal/pik_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sqlite/sqlite_data.h"

namespace pik_term {

namespace {

class Db {
 public:
  static const Db& Get() {
    static Db db;
    return db;
  }
  std::string dir_, path_;

 private:
  Db() {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/pikdb.XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/test.db";
    auto c = sqlite::Connection::OpenFile(path_, false);
    // Tests rely on these rows: five fruits, one with a NULL group and one with blanks around its
    // name. The recursion for many starts at 0 and adds one while i < 199, which gives 200 rows,
    // "row 000" to "row 199".
    c->Execute(
        "CREATE TABLE fruit (code TEXT, name TEXT, grp TEXT, price REAL);"
        "INSERT INTO fruit VALUES ('A1', 'Apple', 'pome', 0.5);"
        "INSERT INTO fruit VALUES ('B2', '  Banana split  ', NULL, 2.25);"
        "INSERT INTO fruit VALUES ('C3', 'Cherry', 'stone', 3);"
        "INSERT INTO fruit VALUES ('C4', 'Clementine', 'citrus', 1.2);"
        "INSERT INTO fruit VALUES ('D5', 'Date', 'stone', 4);"
        "CREATE TABLE odd (a TEXT, b TEXT);"
        "INSERT INTO odd VALUES ('say \"hi\"', 'back\\slash' || char(9) || 'tab');"
        "INSERT INTO odd VALUES ('Grüße 日本', NULL);"
        "CREATE TABLE no_rows (a TEXT, b TEXT);"
        "CREATE TABLE many (n INTEGER, label TEXT);"
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 199)"
        " INSERT INTO many SELECT i, printf('row %03d', i) FROM k;");
  }
  ~Db() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(dir_, ec);
  }
};

}  // namespace

const std::string& DbPath() { return Db::Get().path_; }
const std::string& DbDir() { return Db::Get().dir_; }

std::vector<std::string> Pik(std::vector<std::string> args) {
  args.insert(args.begin(), PIK_BIN);
  return args;
}

// The order by code fixes which row a number of Down keys reaches. The four columns already have
// their four headers, and pik refuses more headers than columns.
std::vector<std::string> Fruit(std::vector<std::string> more) {
  std::vector<std::string> a = {
      "--db",     DbPath(),       "--sql",    "SELECT code, name, grp, price FROM fruit ORDER BY code",
      "--title",  "Pick a fruit", "--header", "Code:600",
      "--header", "Name:1800",    "--header", "Group:1200",
      "--header", "Price:800"};
  a.insert(a.end(), more.begin(), more.end());
  return Pik(a);
}

std::vector<std::string> Many() {
  return Pik({"--db", DbPath(), "--sql", "SELECT label, n FROM many ORDER BY n", "--title", "Many", "--header",
              "Label:1200", "--header", "N:600", "--height", "5000"});
}

// sh takes the argument after the script as $0, so scripts call pik as "$0", in quotes in case the
// path has blanks.
std::vector<std::string> PikInShell(const std::string& script) { return {"sh", "-c", script, PIK_BIN}; }

// A miss is recorded without stopping the test, and the last screen is returned either way for
// further checks.
std::string See(const Terminal& t, std::string_view text, bool styled) {
  bool found = false;
  std::string screen = t.WaitFor(text, &found, styled);
  if (!found) ADD_FAILURE() << "never shown: " << text << "\n" << screen;
  return screen;
}

// ASSERT leaves only this function, not the calling test. The Wait in the message runs only on a
// failure, since googletest does not evaluate the streamed parts otherwise.
void Shown(const Terminal& t, const std::string& text) {
  bool found = false;
  std::string screen = t.WaitFor(text, &found);
  ASSERT_TRUE(found) << "never shown: " << text << "\n" << screen << "\nstderr: " << t.Wait().err;
}

// PIK-AFTER is awaited first, so that the flags and modes below are not read while pik still holds
// the terminal.
void ExpectRestored(const Terminal& t, const std::string& leftover) {
  const std::string screen = See(t, "PIK-AFTER");
  EXPECT_NE(screen.find("PIK-BEFORE"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(leftover), std::string::npos) << screen;
  // In this order: main screen, cursor visible, both keypad modes off, no mouse reporting.
  EXPECT_EQ(t.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{mouse_any_flag}"),
            "0 1 0 0 0");
  EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
}

// Takes the first child of the pane's first process. The result is 0 if there is none or the file
// cannot be read; check for that before sending a signal, as kill with 0 reaches the caller's own
// process group.
pid_t PikPid(const Terminal& t) {
  const std::string shell = t.Format("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

// Looks every 10 ms until the program ends or 30 seconds pass. One sight of the alternate screen
// or of "[X]" makes the result false for good, and so does a program still running at the
// deadline.
bool EndedWithoutDialog(const Terminal& t) {
  constexpr auto kBound = std::chrono::seconds(30);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  bool clean = true;
  while (!t.Ended() && std::chrono::steady_clock::now() < deadline) {
    if (t.Format("#{alternate_on}") != "0" || t.Screen().find("[X]") != std::string::npos) clean = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return clean && t.Ended();
}

}  // namespace pik_term
