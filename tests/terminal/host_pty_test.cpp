// The terminal host in-process on a pseudo-terminal of the test's own: the
// keys typed reach the form's events in the order and with the key codes
// that the dialog relies on. The form here records what it is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "dialog/frm_pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/pseudo_terminal.h"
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

  // A mark after what the host wrote: once the drain has it, it has the rest.
  constexpr char kMark[] = "END-OF-TEST";
  std::fputs(kMark, pty.Out());
  std::fflush(pty.Out());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pty.Drawn().find(kMark) == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string drawn = pty.Drawn();
  ASSERT_NE(drawn.find(kMark), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[6n"), std::string::npos);      // asked
  EXPECT_EQ(drawn.find("\x1b[?1002h"), std::string::npos);  // no mouse reports
  EXPECT_EQ(drawn.find("\x1b[?1006h"), std::string::npos);
}

}  // namespace
