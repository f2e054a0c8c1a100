// pik's failures for scripts, in a real terminal: each ends before any
// dialog with exit status 2 and one line on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/sqlite/sqlite_data.h"
#include "tests/terminal/pik_fixture.h"

namespace pik_term {
namespace {

struct FailureCase {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
  // underscores. DumbTerminal is also looked up by this name to get its environment.
  const char* name;
  std::vector<std::string>
      args;  // "DB" is the test database, "DIR/x" (also inside a text) a file of the test's folder
  // A part of the message, searched for anywhere in standard error.
  const char* says;
};

// googletest finds this overload through the argument's namespace; without it a failure would
// print the parameter as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string InDir(const std::string& name) { return DbDir() + "/" + name; }

// Puts the real paths in when a test runs, so the table of cases can be built without making the
// database. DB counts only as a whole argument, DIR/ wherever it stands: ATTACH 'DIR/new.db' AS
// other becomes ATTACH '/tmp/pikdb.XXXXXX/new.db' AS other, with the six X chosen at run time.
std::vector<std::string> Resolved(std::vector<std::string> args) {
  for (std::string& a : args) {
    if (a == "DB") a = DbPath();
    // Only three of the four characters found are replaced: the slash stays and joins the folder
    // to the file name.
    for (std::size_t at; (at = a.find("DIR/")) != std::string::npos;) a.replace(at, 3, DbDir());
  }
  return args;
}

// One constant column from the start and n - 1 from the loop. The case with 2001 columns is one
// past SQLite's default limit of 2000.
std::string ManyColumns(int n) {
  std::string q = "SELECT 1";
  for (int i = 1; i < n; ++i) q += ", 1";
  return q;
}

// Files some cases need: a text file, a FIFO, CSV good and broken, a folder.
void MakeFiles() {
  // Several tests call this on the same folder, so each step has to bear what is already there:
  // the streams truncate and rewrite, create_directories accepts an existing folder, and mkfifo
  // then fails with its result ignored.
  std::ofstream(InDir("text.db")) << "this is not a database\n";
  ::mkfifo(InDir("fifo.db").c_str(), 0600);
  std::ofstream(InDir("broken.csv")) << "a,b\n1,\"never closed\n";
  // One data row under the header, so --select-1 can choose it without a dialog.
  std::ofstream(InDir("good.csv")) << "a,b\n1,2\n";
  std::filesystem::create_directories(InDir("folder"));
}

class Failures : public ::testing::TestWithParam<FailureCase> {};

// EndedWithoutDialog comes before Wait because it watches the screen while pik still runs. The
// texts are checked after the exit, and ExpectRestored looks last at the terminal pik leaves
// behind.
TEST_P(Failures, EndBeforeAnyDialogWithTwoAndOneLine) {
  const FailureCase& c = GetParam();
  MakeFiles();
  std::vector<std::string> args = Resolved(c.args);
  args.insert(args.begin(), PIK_BIN);
  // Goes in front of PIK_BIN, which was put first just above, so that env starts pik with the
  // changed TERM.
  if (std::string(c.name) == "DumbTerminal") args.insert(args.begin(), {"env", "TERM=dumb"});
  Terminal t(args);
  EXPECT_TRUE(EndedWithoutDialog(t)) << t.Screen();
  Result r = t.Wait();
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  // An empty text would pass the next check: find gives npos, and 0 - 1 wraps round to the same
  // value.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // A backward search from position 0 can match only at the very start.
  EXPECT_EQ(r.err.rfind("pik: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  ExpectRestored(t, "[X]");
}

// Valid by itself, so a case that uses it fails for what it adds. Its two columns are the "1 to 2"
// that PrintBeyondTheColumns expects.
const std::string kFruit = "SELECT code, name FROM fruit";

INSTANTIATE_TEST_SUITE_P(
    Pik, Failures,
    ::testing::Values(
        // The query, checked before anything is shown: SQLite's own message.
        FailureCase{"RejectedQuery", {"--db", "DB", "--sql", "SELEC nonsense"}, "near \"SELEC\": syntax error"},
        FailureCase{"NoSuchTable", {"--db", "DB", "--sql", "SELECT * FROM absent"}, "no such table: absent"},
        FailureCase{"EmptyQuery", {"--db", "DB", "--sql", ""}, "the query is empty"},
        FailureCase{"OnlyAComment", {"--db", "DB", "--sql", "  -- nothing\n"}, "the query is empty"},
        FailureCase{
            "TwoStatements", {"--db", "DB", "--sql", kFruit + "; DELETE FROM fruit"}, "more than one statement"},
        FailureCase{
            "TooManyColumns", {"--db", "DB", "--sql", ManyColumns(2001)}, "too many columns in result set"},
        FailureCase{
            "MissingParameter", {"--db", "DB", "--sql", kFruit + " WHERE code = :code"}, "has no --param code"},
        FailureCase{
            "ParameterNotInQuery", {"--db", "DB", "--sql", kFruit, "--param", "x=1"}, "the query has no :x"},
        FailureCase{"UnnamedParameter", {"--db", "DB", "--sql", kFruit + " WHERE code = ?"}, "has no name"},
        // The command only reads.
        FailureCase{
            "Insert", {"--db", "DB", "--sql", "INSERT INTO fruit VALUES ('Z', 'z', 'z', 0)"}, "only reads"},
        FailureCase{"VacuumInto", {"--db", "DB", "--sql", "VACUUM INTO 'DIR/copy.db'"}, "would write"},
        FailureCase{"Attach", {"--db", "DB", "--sql", "ATTACH 'DIR/new.db' AS other"}, "only reads"},
        FailureCase{"Pragma", {"--db", "DB", "--sql", "PRAGMA journal_mode = WAL"}, "only reads"},
        FailureCase{
            "AttachFromInput", {"--csv", "DIR/good.csv", "--sql", "ATTACH 'DIR/new.db' AS o"}, "only reads"},
        FailureCase{
            "VacuumFromInput", {"--csv", "DIR/good.csv", "--sql", "VACUUM INTO 'DIR/copy.db'"}, "would write"},
        // Options that only the query can judge.
        FailureCase{"MoreHeadersThanColumns",
                    {"--db", "DB", "--sql", "SELECT code FROM fruit", "--header", "A:900", "--header", "B:900"},
                    "2 --header options, but the query has 1 column"},
        FailureCase{
            "PrintUnknownColumn", {"--db", "DB", "--sql", kFruit, "--print", "price"}, "no column of that name"},
        FailureCase{
            "PrintBeyondTheColumns", {"--db", "DB", "--sql", kFruit, "--print", "3"}, "columns are 1 to 2"},
        // Usage errors.
        FailureCase{"NegativeWidth", {"--db", "DB", "--sql", kFruit, "--width", "-5"}, "is negative"},
        FailureCase{"WidthNotANumber", {"--db", "DB", "--sql", kFruit, "--width", "wide"}, "not a number"},
        FailureCase{"NegativeHeaderWidth", {"--db", "DB", "--sql", kFruit, "--header", "Code:-15"}, "is negative"},
        FailureCase{"DumbTerminal", {"--db", "DB", "--sql", kFruit}, "cannot move the cursor"},
        // The data.
        FailureCase{"TextFileAsDatabase", {"--db", "DIR/text.db", "--sql", kFruit}, "file is not a database"},
        FailureCase{"FifoAsDatabase", {"--db", "DIR/fifo.db", "--sql", kFruit}, "is not a regular file"},
        FailureCase{"FolderAsDatabase", {"--db", "DIR/folder", "--sql", kFruit}, "is not a regular file"},
        FailureCase{"FolderAsInput", {"--tsv", "DIR/folder"}, "a directory"},
        FailureCase{"DeviceAsInput", {"--tsv", "/dev/zero"}, "cannot read /dev/zero: a device"},
        FailureCase{"LinesWithAQuery", {"--lines", "DIR/good.csv", "--sql", "SELECT 1"}, "no --sql"},
        FailureCase{"InputFromTheTerminal", {"--tsv", "-"}, "standard input is a terminal"},
        FailureCase{"MissingInput", {"--csv", "DIR/absent.csv"}, "No such file or directory"},
        FailureCase{"BrokenCsv", {"--csv", "DIR/broken.csv"}, "input line 2: a quoted field is not closed"}),
    [](const auto& info) { return std::string(info.param.name); });

// An exit status of 2 would not show that nothing ran before the refusal. So the files that VACUUM
// and ATTACH would create must be absent, and fruit must keep its five rows, which the DELETE
// behind a valid SELECT would have removed.
TEST(Failures, RefusedStatementsLeaveNoTrace) {
  MakeFiles();
  const std::string copy = InDir("copy.db"), attached = InDir("new.db");
  for (const std::string& sql :
       std::vector<std::string>{"VACUUM INTO '" + copy + "'", "ATTACH '" + attached + "' AS other",
                                "SELECT code FROM fruit; DELETE FROM fruit"}) {
    Terminal t(Pik({"--db", DbPath(), "--sql", sql}));
    EXPECT_EQ(t.Wait().status, 2) << sql;
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(attached));
  // Counts through the test's own connection once pik has ended, so the number comes from the file
  // and not from pik.
  auto db = sqlite::Connection::OpenFile(DbPath(), true);
  sqlite::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->SetCursorLocation(host::kUseClient);
  rs->Open(u"SELECT count(*) FROM fruit", db, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  EXPECT_EQ(rs->GetFields().Item(0).Value(), u"5");
}

// Every write to /dev/full fails with "no space left". The file's only data row is chosen without
// a dialog, and standard error is not redirected, so the message still gets out.
TEST(Failures, AnOutputThatCannotBeWrittenIsSaid) {
  MakeFiles();
  Terminal t(PikInShell("\"$0\" --csv '" + InDir("good.csv") + "' --select-1 >/dev/full"));
  Result r = t.Wait();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "pik: cannot write the chosen row to standard output: No space left on device\n");
}

// tr turns the zero bytes into letters, so no newline ever ends the line and it has to be held
// whole. ulimit counts in units of 1024 bytes and is set in a subshell, which exec replaces with
// pik: head and tr run without the limit.
TEST(Failures, RunningOutOfMemoryIsSaid) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // A line of 300 MB in an address space of 200 MB.
  Terminal t(PikInShell("head -c 300000000 /dev/zero | tr '\\0' a | (ulimit -v 200000; exec \"$0\" --lines -)"));
  Result r = t.Wait();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "pik: out of memory\n");
}

// BEGIN EXCLUSIVE keeps other connections from even reading a database with a rollback journal, so
// the otherwise valid query of Fruit fails on the lock alone.
TEST(Failures, LockedDatabaseIsADatabaseError) {
  // Another program holds the database for writing.
  auto writer = sqlite::Connection::OpenFile(DbPath(), false);
  writer->Execute("BEGIN EXCLUSIVE");
  Terminal t(Fruit());
  EXPECT_TRUE(EndedWithoutDialog(t)) << t.Screen();
  Result r = t.Wait();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "pik: database is locked\n");
  // Released only after pik has ended; earlier, pik could get in and show its dialog.
  writer->Execute("ROLLBACK");
}

}  // namespace
}  // namespace pik_term
