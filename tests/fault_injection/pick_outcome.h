// One pick cycle on the headless host over a database file, and how it
// ended: one of the outcomes a user can meet (the query could not be
// opened; a failure while filling, after which the dialog shows the rows
// added before it; an empty result; a picked row), or something else, which
// is always a fault.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"

namespace fault {

// A table `items` of `rows` records: code "k00000"..., name "name 0"...,
// qty 0, 1, ... Enough rows make the file span many pages.
void WriteDatabase(const std::string& path, int rows);
std::vector<std::string> ExpectedRow(int i);
inline constexpr char kQuery[] = "SELECT code, name, qty FROM items ORDER BY qty";

struct PickOutcome {
  enum class Kind { kOpenFailure, kFillFailure, kEmpty, kPick, kOther };
  Kind kind = Kind::kOther;
  std::vector<headless::Message> messages;
  std::vector<std::vector<std::string>> shown;  // the dialog's rows
  int pickedRow = -1;
  std::vector<std::string> chosen;  // SelectedText of the picked row
  std::string Describe() const;
};

// The user picks row `row` (or the last one shown, if fewer) when the
// dialog shows rows, and cancels when it shows none.
PickOutcome Pick(const std::shared_ptr<sqlite::Connection>& conn, int row = 1);

// The pick is one of the outcomes, and never shows a row the database does
// not hold or leaves one out: a picked row comes with all `rows` records
// shown exactly; after a fill failure the rows shown are the first ones.
// Returns a description of what is wrong, empty when nothing is.
std::string Judge(const PickOutcome& o, int rows);

const char* KindName(PickOutcome::Kind kind);

// A directory of its own for a test's files, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace fault
