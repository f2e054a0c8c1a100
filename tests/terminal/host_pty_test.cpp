// The terminal host in-process on a pseudo-terminal of the test's own: the
// keys typed reach the form's events in the order and with the key codes
// that the dialog relies on. The form here records what it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/frm_pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/pseudo_terminal.h"
#include "platform/terminal/source_search.h"
#include "platform/terminal/terminal_host.h"

namespace {

using Pty = terminal::PseudoTerminal;

// The pick dialog's design, with handlers that note every event. A click
// hides the form, as the dialog's buttons do.
class RecordingForm : public host::Form {
 public:
  const host::FormDesign& Design() const override { return dialog::FrmPikDesign(); }
  void Click(std::string_view control) override {
    events.push_back("Click " + std::string(control));
    Me().Hide();
  }
  void DblClick(std::string_view control) override {
    events.push_back("DblClick " + std::string(control));
    Me().Hide();
  }
  void KeyDown(std::string_view control, rt::Int16& keyCode, rt::Int16& shift) override {
    events.push_back("KeyDown " + std::string(control) + " " + std::to_string(keyCode) + " " +
                     std::to_string(shift));
    if (keyCode == 13 && hideOnEnter) Me().Hide();
    if (swallowKeys) keyCode = 0;
  }
  bool hideOnEnter = false;
  bool swallowKeys = false;
  std::vector<std::string> events;
};

struct KeyEvents {
  const char* name;
  std::string typed;  // xterm's key sequences
  bool hideOnEnter, swallowKeys;
  std::vector<std::string> events;
  std::int32_t selected;
};
void PrintTo(const KeyEvents& c, std::ostream* os) { *os << c.name; }

// The host's options for drawing on `pty` as an xterm.
terminal::Host::Options OnPty(const Pty& pty) {
  terminal::Host::Options options;
  options.in = pty.In();
  options.out = pty.Out();
  options.term = "xterm";
  return options;
}

// The list's one column, a row for each name.
void Fill(host::ListView& list, std::initializer_list<const char16_t*> names) {
  list.ColumnHeadersAdd(u"Name", 1500);
  for (const char16_t* name : names) list.ListItemsAdd(rt::Text(name));
}

// A mark after what the host wrote: once the drain has it, it has the rest.
constexpr char kEndMark[] = "END-OF-TEST";
std::string DrawnUpTo(const Pty& pty, const char* mark) {
  std::fputs(mark, pty.Out());
  std::fflush(pty.Out());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pty.Drawn().find(mark) == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string drawn = pty.Drawn();
  EXPECT_NE(drawn.find(mark), std::string::npos);
  return drawn;
}

class HostKeys : public ::testing::TestWithParam<KeyEvents> {};

TEST_P(HostKeys, ReachTheFormAsTheDialogExpects) {
  const KeyEvents& c = GetParam();
  Pty pty;
  ASSERT_NE(pty.In(), nullptr);
  sqlite::DataAccess data;
  terminal::Host::Options options = OnPty(pty);
  terminal::Host host(data, options);
  host.Open();

  RecordingForm form;
  form.hideOnEnter = c.hideOnEnter;
  form.swallowKeys = c.swallowKeys;
  host.Load(form);
  host::ListView& list = form.Me().List("lstPik");
  Fill(list, {u"apple", u"banana", u"cherry", u"citrus"});

  ASSERT_TRUE(pty.Type(c.typed));
  host.Show(form, host::kModal);
  EXPECT_EQ(form.events, c.events);
  host::ListItem selected = list.SelectedItem();
  ASSERT_FALSE(selected.IsNothing());
  EXPECT_EQ(selected.Index(), c.selected);
  host.Unload(form);
  EXPECT_FALSE(form.IsLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HostKeys,
    ::testing::Values(
        // Enter goes to the focused list first; the default button is
        // clicked only if the form is still shown after that.
        KeyEvents{"EnterHandledByTheList", "\r", true, false, {"KeyDown lstPik 13 0"}, 0},
        KeyEvents{"EnterThenTheDefaultButton", "\r", false, false, {"KeyDown lstPik 13 0", "Click cmdOk"}, 0},
        KeyEvents{"EscThenTheCancelButton", "\x1b", false, false, {"KeyDown lstPik 27 0", "Click cmdCancel"}, 0},
        KeyEvents{"ArrowsAsKeyCodes",
                  "\x1bOB\x1bOB\x1bOA\r",
                  true,
                  false,
                  {"KeyDown lstPik 40 0", "KeyDown lstPik 40 0", "KeyDown lstPik 38 0", "KeyDown lstPik 13 0"},
                  1},
        // Letters also filter the list: "cH" leaves "cherry" alone.
        KeyEvents{"LettersAsUpperCaseCodes",
                  "cH\r",
                  true,
                  false,
                  {"KeyDown lstPik 67 0", "KeyDown lstPik 72 1", "KeyDown lstPik 13 0"},
                  2},
        // A handler that clears the key code keeps the list from moving.
        KeyEvents{"ClearedKeyCodeIsNotActedOn",
                  "\x1bOB\x1bOF\t\r",
                  false,
                  true,
                  {"KeyDown lstPik 40 0", "KeyDown lstPik 35 0", "Click cmdOk"},
                  0},
        // With a button focused, Enter clicks it and the list hears nothing.
        KeyEvents{"EnterOnTheFocusedCancel", "\t\t\r", false, false, {"Click cmdCancel"}, 0},
        KeyEvents{"ShiftTabBackToOk", "\t\t\x1b[Z\r", false, false, {"Click cmdOk"}, 0},
        KeyEvents{"AltAccessKey",
                  "\x1bOB\x1b"
                  "c",
                  false,
                  false,
                  {"KeyDown lstPik 40 0", "Click cmdCancel"},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostMouse, DoubleClickOnARowSelectsItThenRaisesDblClick) {
  Pty pty;
  sqlite::DataAccess data;
  terminal::Host::Options options = OnPty(pty);
  terminal::Host host(data, options);
  host.Open();
  RecordingForm form;
  host.Load(form);
  host::ListView& list = form.Me().List("lstPik");
  Fill(list, {u"apple", u"banana", u"cherry"});
  // The dialog of 5910 x 6480 inner twips is 51 x 29 cells, cut to the 24
  // rows: the frame starts at column 14, row 0; the list's header is on
  // row 1, so "cherry" is on row 4. SGR reports count from 1.
  ASSERT_TRUE(pty.Type("\x1b[<0;20;5M\x1b[<0;20;5m\x1b[<0;20;5M\x1b[<0;20;5m"));
  host.Show(form, host::kModal);
  EXPECT_EQ(form.events, std::vector<std::string>{"DblClick lstPik"});
  EXPECT_EQ(list.SelectedItem().Index(), 2);
  host.Unload(form);
}

// Nothing answers on this pseudo-terminal when the host asks where the
// cursor is, as on a terminal that does not know the question: the wait
// for the answer ends, the keys typed meanwhile are read in order, and
// there is no mouse (the reports' rows would fit no row of the region):
// none is asked for, and a double click where "cherry" would be is
// dropped.
TEST(HostInline, WithoutTheCursorsPositionTheKeysStillComeAndTheMouseStaysOff) {
  Pty pty(true);
  sqlite::DataAccess data;
  terminal::Host::Options options = OnPty(pty);
  options.inlineRows = 10;
  terminal::Host host(data, options);
  host.Open();
  RecordingForm form;
  host.Load(form);
  host::ListView& list = form.Me().List("lstPik");
  Fill(list, {u"apple", u"banana", u"cherry"});
  // The region's frame starts at column 14 of its top line; "cherry" is
  // on its fifth line.
  ASSERT_TRUE(pty.Type("\x1b[<0;20;5M\x1b[<0;20;5m\x1b[<0;20;5M\x1b[<0;20;5m\x1bOB\r"));
  host.Show(form, host::kModal);
  EXPECT_EQ(form.events, (std::vector<std::string>{"KeyDown lstPik 40 0", "KeyDown lstPik 13 0", "Click cmdOk"}));
  EXPECT_EQ(list.SelectedItem().Index(), 1);
  host.Unload(form);
  host.Close();

  const std::string drawn = DrawnUpTo(pty, kEndMark);
  EXPECT_NE(drawn.find("\x1b[6n"), std::string::npos);      // asked
  EXPECT_EQ(drawn.find("\x1b[?1002h"), std::string::npos);  // no mouse reports
  EXPECT_EQ(drawn.find("\x1b[?1006h"), std::string::npos);
}

// A search at the source that notes the words of each search that reaches
// it, and finds one row of a real SQLite statement.
class CountingSearch : public terminal::SourceSearch {
 public:
  explicit CountingSearch(host::DataAccess& data) : data_(data) {}
  terminal::SearchResult Find(const terminal::SearchRequest& request) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      asked_.push_back(request.words);
    }
    terminal::SearchResult result;
    // More match than were read: every change of the filter asks again.
    result.cut = true;
    result.rows = data_.CreateRecordset();
    result.rows->SetCursorLocation(host::kUseClient);
    result.rows->Open(u"SELECT 'found' AS Name", db_, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return result;
  }
  void Interrupt() override {}
  std::vector<std::vector<std::string>> Asked() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  host::DataAccess& data_;
  std::shared_ptr<sqlite::Connection> db_ = sqlite::Connection::OpenMemory();
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> asked_;
};

struct PasteCase {
  const char* name;
  std::size_t bytes;
  bool bracketed;  // the terminal's marks around it
  bool atTheSource;
  int inlineRows = 0;  // drawn inline, the keys decoded by the host itself
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class HostPaste : public ::testing::TestWithParam<PasteCase> {};

// A paste into the filter, as a terminal sends it, then Esc: the filter is
// the whole paste, the source is asked once for it (not once a character),
// and Esc ends the dialog at once. The words repeat, all but the last:
// only the whole paste asks for that one.
TEST_P(HostPaste, IsOneEditOfTheFilterAndOneSearch) {
  const PasteCase& c = GetParam();
  constexpr char kWord[] = "a3276 ";
  constexpr char kLastWord[] = "b32768";
  std::string text;
  while (text.size() + sizeof kWord - 1 + sizeof kLastWord - 1 <= c.bytes) text += kWord;
  text += kLastWord;
  // In the terminal's marks a line break is only a blank of the text;
  // typed, it would be Enter.
  std::string pasted = text;
  if (c.bracketed) {
    pasted[sizeof kWord - 2] = '\r';
    pasted = "\x1b[200~" + pasted + "\x1b[201~";
  }
  const std::vector<std::string> words = {"a3276", kLastWord};
  // Bounds of a hang: before every waiting key was read at once, a 30 KB
  // paste took tens of seconds to be read, and Esc behind it as long.
  constexpr auto kPasteBound = std::chrono::seconds(10);
  constexpr auto kEscBound = std::chrono::seconds(3);
  constexpr auto kPoll = std::chrono::milliseconds(5);
  // The most that a pseudo-terminal's line holds for the reader at once.
  constexpr std::size_t kPieceBytes = 4096;

  Pty pty(true);
  sqlite::DataAccess data;
  CountingSearch search(data);
  terminal::Host::Options options = OnPty(pty);
  if (c.atTheSource) options.sourceSearch = &search;
  options.inlineRows = c.inlineRows;
  terminal::Host host(data, options);
  host.Open();
  RecordingForm form;
  host.Load(form);
  host::ListView& list = form.Me().List("lstPik");
  Fill(list, {u"a32760", u"b32768", u"cherry"});

  // Typed from a thread of its own once the dialog is up: the terminal
  // holds only a few kilobytes until the host reads them.
  std::thread typist;
  std::atomic<bool> found{false};
  std::chrono::steady_clock::time_point typedAt, escAt;
  host.onFrame = [&] {
    if (typist.joinable()) return;
    typist = std::thread([&] {
      typedAt = std::chrono::steady_clock::now();
      ASSERT_TRUE(pty.Type(pasted));
      const auto end = typedAt + kPasteBound;
      if (c.atTheSource) {
        while (!found && std::chrono::steady_clock::now() < end) {
          const auto asked = search.Asked();
          found = !asked.empty() && asked.back() == words;
          std::this_thread::sleep_for(kPoll);
        }
      }
      escAt = std::chrono::steady_clock::now();
      ASSERT_TRUE(pty.Type("\x1b"));
    });
  };
  host.Show(form, host::kModal);
  const auto ended = std::chrono::steady_clock::now();
  typist.join();

  EXPECT_LT(ended - escAt, kEscBound);
  EXPECT_LT(ended - typedAt, kPasteBound);
  EXPECT_EQ(host.LastFilter().size(), text.size());
  const std::u32string expected(text.begin(), text.end());
  EXPECT_TRUE(host.LastFilter() == expected);
  if (c.atTheSource) {
    EXPECT_TRUE(found);
    const auto asked = search.Asked();
    // Typed without the marks, the terminal may hand the paste over in a
    // few pieces, each a search; never one a character.
    if (c.bracketed) EXPECT_EQ(asked.size(), 1U);
    else EXPECT_LE(asked.size(), c.bytes / kPieceBytes) << asked.size();
  }
  // Pasted, the text is no keys: no event at all, Enter not among them;
  // typed, the letters each went to the form, then Esc to cancel.
  EXPECT_EQ(form.events.size(), (c.bracketed ? 0 : text.size()) + 2);
  EXPECT_EQ(std::count(form.events.begin(), form.events.end(), "KeyDown lstPik 13 0"), 0);
  EXPECT_EQ(form.events.back(), "Click cmdCancel");
  host.Unload(form);
  host.Close();
  // The terminal was asked for the marks while the dialog was up, and no
  // longer once it gave the terminal back.
  const std::string drawn = DrawnUpTo(pty, kEndMark);
  const std::size_t on = drawn.find("\x1b[?2004h"), off = drawn.find("\x1b[?2004l");
  EXPECT_NE(on, std::string::npos);
  EXPECT_NE(off, std::string::npos);
  EXPECT_LT(on, off);
}

INSTANTIATE_TEST_SUITE_P(Terminal, HostPaste,
                         ::testing::Values(PasteCase{"Bracketed30KbAtTheSource", 30000, true, true},
                                           PasteCase{"Bracketed100KbAtTheSource", 100000, true, true},
                                           PasteCase{"Typed30KbAtTheSource", 30000, false, true},
                                           PasteCase{"Typed100KbAtTheSource", 100000, false, true},
                                           PasteCase{"Bracketed100KbInlineAtTheSource", 100000, true, true, 10},
                                           PasteCase{"Typed30KbInlineAtTheSource", 30000, false, true, 10},
                                           PasteCase{"Bracketed100KbInTheList", 100000, true, false},
                                           PasteCase{"Typed100KbInTheList", 100000, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each word is a condition of the query at the source, which servers plan
// ever more slowly: a filter of more words than the bound is left to the
// rows read, and the notice says so.
TEST(HostSearchWords, OnlyAFilterOfAFewWordsIsAskedOfTheSource) {
  constexpr auto kBound = std::chrono::seconds(10);
  for (const std::size_t n : {terminal::kMostSearchWords, terminal::kMostSearchWords + 1}) {
    SCOPED_TRACE(n);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "w" + std::to_string(i) + " ";
    Pty pty;
    sqlite::DataAccess data;
    CountingSearch search(data);
    terminal::Host::Options options = OnPty(pty);
    options.sourceSearch = &search;
    terminal::Host host(data, options);
    host.Open();
    RecordingForm form;
    host.Load(form);
    Fill(form.Me().List("lstPik"), {u"w1", u"w2"});
    std::mutex mutex;
    std::string notice;
    std::thread typist;
    host.onFrame = [&] {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        notice = rt::ToUtf8(host.Notice());
      }
      if (typist.joinable()) return;
      typist = std::thread([&] {
        ASSERT_TRUE(pty.Type("\x1b[200~" + text + "\x1b[201~"));
        const auto end = std::chrono::steady_clock::now() + kBound;
        auto answered = [&] {
          const std::lock_guard<std::mutex> lock(mutex);
          return !search.Asked().empty() || notice.find("too many") != std::string::npos;
        };
        while (!answered() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(pty.Type("\x1b"));
      });
    };
    host.Show(form, host::kModal);
    typist.join();
    const auto asked = search.Asked();
    if (n <= terminal::kMostSearchWords) {
      ASSERT_EQ(asked.size(), 1U);
      EXPECT_EQ(asked[0].size(), n);
    } else {
      EXPECT_TRUE(asked.empty());
      EXPECT_NE(notice.find("more than " + std::to_string(terminal::kMostSearchWords) + " different words"),
                std::string::npos)
          << notice;
    }
    host.Unload(form);
  }
}

}  // namespace
