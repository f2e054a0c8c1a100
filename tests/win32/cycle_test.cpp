// Whole pick cycles with the real dialog: the control is created by its
// ProgID, given a real ADO connection and headers, and ShowPik runs on this
// thread while a second thread plays the user with window messages: it
// selects rows, presses Enter or Esc, clicks the buttons, double-clicks,
// closes the window, and reads and dismisses the message boxes.
//
//   cycle_test rows <dsn>     with the test recordset over ODBC (real rows)
//   cycle_test wineado <dsn>  with Wine's own ADO recordset (no rows)
#include <windows.h>
#include <commctrl.h>
#include <oaidl.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "msgbox.h"
#include "pik_h.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/scoped_selection.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_excep_info.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_variant.h"
#include "platform/win32/unique_window_dc.h"

namespace {

// wmain fills the globals in this block before the first case runs, and after that they are read
// and not written. The DSN goes into OpenConnection, the filter text into Wanted, and the thread
// id into Dialog::Focus, which runs on the driver thread and so needs to be told which thread owns
// the dialog.
std::wstring g_dsn;
std::string g_only;  // runs only the cases whose name holds this text

// An empty filter lets everything through. Otherwise the match is a case-sensitive substring test,
// so the filter "Enter" runs "pick: Ctrl+Enter counts as Enter" and "cancel: Tab twice to Cancel,
// then Enter", but not "pick: double-click a row".
bool Wanted(const std::string& name) { return g_only.empty() || name.find(g_only) != std::string::npos; }
DWORD g_uiThread = 0;

using win32::ComPtr;
using win32::UniqueBstr;
using win32::UniqueVariant;

// Late-bound call by name: the DISPID is looked up first, and a failed lookup returns its HRESULT
// without invoking anything. The VARIANTs in args are plain struct copies that nothing here
// clears, so the caller's wrappers keep ownership and must outlive the call. A null result is for
// calls whose return value is not wanted.
HRESULT DispCall(IDispatch* d, const wchar_t* name, WORD kind, std::vector<VARIANT> args, VARIANT* result) {
  DISPID id;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // DISPPARAMS takes its arguments last first. Callers pass them in the order of the declaration,
  // so for Open(source, connection, ...) the source ends up as the last element of rev.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  // A property put must pass its new value as a named argument with the id DISPID_PROPERTYPUT. For
  // the other kinds both the pointer and the count of named arguments stay null and zero.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp = {rev.empty() ? nullptr : rev.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                   static_cast<UINT>(rev.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // Receives the error details that a failing Invoke may fill in. The wrapper is there for its
  // strings, and callers of DispCall see only the HRESULT.
  win32::UniqueExcepInfo ex;
  return d->Invoke(id, IID_NULL, 0, kind, &dp, result, ex.Get(), nullptr);
}

UniqueVariant Text(const wchar_t* s) { return UniqueVariant::Text(UniqueBstr(s)); }

// The application's ADO connection, opened on the ODBC data source.
ComPtr<IDispatch> OpenConnection(check::Case& c) {
  CLSID clsid;
  ComPtr<IDispatch> conn;
  if (!c.Hr(CLSIDFromProgID(L"ADODB.Connection", &clsid), "ADODB.Connection ProgID") ||
      !c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, conn.OutVoid()),
            "create ADODB.Connection"))
    return {};
  // The same string variant serves both calls below: first as the ConnectionString property, then
  // as the argument of Open. It has to live until Open returns, because DispCall passes shallow
  // copies of it.
  std::wstring cs = L"Data Source=" + g_dsn;
  UniqueVariant a = Text(cs.c_str());
  c.Hr(DispCall(conn.Get(), L"ConnectionString", DISPATCH_PROPERTYPUT, {*a.Get()}, nullptr), "ConnectionString");
  c.Hr(DispCall(conn.Get(), L"Open", DISPATCH_METHOD, {*a.Get()}, nullptr), "Connection.Open");
  return conn;
}

// Gives an empty pointer when the ProgID is not registered or the creation fails. The failure has
// then been handed to c, so callers just test the pointer and leave or go on to the next row.
ComPtr<_PIK> NewPik(check::Case& c) {
  CLSID clsid;
  ComPtr<_PIK> p;
  if (c.Hr(CLSIDFromProgID(L"prjjPIK.PIK", &clsid), "ProgID"))
    c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__PIK, p.OutVoid()), "create PIK");
  return p;
}

// ------------------------------------------------------------- the user

struct Dialog {
  // The handles are looked up once by the driver thread in Cycle. The methods send or post window
  // messages to them from that thread, while the dialog runs on the thread that called ShowPik.
  // Both threads are in one process, so pointers to local buffers and structures are valid in the
  // list view's messages.
  HWND hwnd = nullptr, list = nullptr, ok = nullptr, cancel = nullptr;

  int Rows() const { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
  int Columns() const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    return static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  }
  // The text is cut to fit the buffer of 256 characters, terminator included. The buffer starts
  // zeroed, so a column that does not exist gives an empty string.
  std::wstring ColumnText(int i) const {
    wchar_t buf[256] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = 256;
    SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
    return buf;
  }
  int ColumnWidth(int i) const { return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0)); }
  // The row travels in wParam and the column in iSubItem; column 0 is the item itself. A missing
  // row or an empty cell leaves the zeroed buffer, so both read as an empty string.
  std::wstring Cell(int row, int col) const {
    wchar_t buf[512] = {};
    LVITEMW item = {};
    item.iSubItem = col;
    item.pszText = buf;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buf;
  }
  // The mask names the bits to change and the state their new values, so the row gets both
  // selection and focus mark. The message is sent, not posted: the row is already selected when a
  // test posts Enter or clicks a button on its next line.
  void Select(int row) const {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
  }
  // Posted, so that the key passes through the message loop of the dialog's thread, where dialog
  // keys such as Tab and Enter are translated; a sent message would go straight to the window
  // procedure. It also means that the key has not yet been handled when this returns. The 1 is the
  // repeat count.
  void Key(HWND target, UINT vk) const { PostMessageW(target, WM_KEYDOWN, vk, 1); }
  void Enter() const { Key(list, VK_RETURN); }
  void Esc() const { Key(list, VK_ESCAPE); }
  // BM_CLICK makes the button act as if pressed and released and notify its parent. Being sent, it
  // returns after the dialog has handled the click, unlike the posted keys.
  void Click(HWND button) const { SendMessageW(button, BM_CLICK, 0, 0); }
  // Alt plus a letter as the keyboard would report it: bit 29 of lParam says that Alt is down, and
  // the low word is a repeat count of 1. It is posted to the list, where the focus is, so the
  // dialog has to route the letter to the button with that mnemonic.
  void AccessKey(wchar_t letter) const { PostMessageW(list, WM_SYSCHAR, letter, 0x20000001); }
  void DoubleClick(int row) const {
    RECT r = {};
    // LVM_GETITEMRECT reads from the rectangle's left member which part of the row is wanted, then
    // overwrites the whole rectangle with the answer.
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Windows reports a double click as down, up, double-click, up, and the list view receives
    // that full sequence aimed at the middle of the row. The four messages are posted, so they
    // stay in order and this thread does not wait while the list tracks the mouse.
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
  }
  // WM_CLOSE is what the close box finally causes. It is posted so that the driver thread does not
  // wait for the dialog to end.
  void CloseBox() const { PostMessageW(hwnd, WM_CLOSE, 0, 0); }
  // A click on a column's header, as the mouse makes it; sent, so that the
  // list is sorted when it returns.
  void ClickHeader(int col) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r = {};
    SendMessageW(header, HDM_GETITEMRECT, col, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
  }
  // One column's texts, top to bottom, joined by '|'.
  std::wstring Shown(int col) const {
    // Empty cells leave nothing between the bars: cities sorted with the empty one last read
    // "Kyiv|Lima|Oslo|Rome|", and the bar at the end stands for that fifth row.
    std::wstring all;
    for (int row = 0; row < Rows(); ++row) all += (row ? L"|" : L"") + Cell(row, col);
    return all;
  }
  // Real key strokes through the system's input queue, a modifier held.
  void TypeWithHeld(WORD modifier, WORD key) const {
    // Posted key messages do not change the key state that GetKeyState reports, so a held Shift or
    // Ctrl has to come from the input queue. The order is modifier down, key down, key up,
    // modifier up. No window is named: the strokes go to whatever has the keyboard focus, so the
    // dialog must be in the foreground.
    INPUT in[4] = {};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = modifier;
    in[1].ki.wVk = key;
    in[2].ki.wVk = key;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = modifier;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
  }
  // GetFocus answers for the calling thread alone, and this runs on the driver thread, so the
  // user-interface thread is asked by its id. If the query fails, the zeroed structure gives a
  // null handle, which equals none of the dialog's controls.
  HWND Focus() const {
    GUITHREADINFO gi = {sizeof gi};
    GetGUIThreadInfo(g_uiThread, &gi);
    return gi.hwndFocus;
  }
};

// What the driver thread of Cycle saw. It is written there and read by the tests after Cycle has
// joined the thread, so it needs no lock. Cycle adds to it without resetting it: passing one
// object to two cycles gives the totals of both.
struct Seen {
  std::vector<msgbox::Box> boxes;
  int dialogs = 0;
  bool timedOut = false;
};

// Runs ShowPik on this thread; `user` acts once on the shown dialog.
VARIANT_BOOL Cycle(const ComPtr<_PIK>& p, const std::function<void(const Dialog&)>& user, Seen& seen,
                   DWORD limitMs = 60000) {
  // Set by this thread when ShowPik has returned, and polled by the driver, which then leaves its
  // loop. ShowPik must stay on this thread, because the control was created in this thread's
  // apartment and the dialog belongs to it.
  std::atomic<bool> done{false};
  std::thread driver([&] {
    // The difference of two unsigned tick counts stays right when the counter wraps. The limit is
    // tested between steps, so a `user` callback that is still waiting is not cut short.
    DWORD start = GetTickCount();
    // Remembers the window that `user` has already acted on. It is local to one cycle, so a second
    // cycle on the same control is acted on again, even if its window has the same handle.
    HWND handled = nullptr;
    while (!done) {
      if (GetTickCount() - start > limitMs) {
        // From here on no more user actions take place. About every 200 ms one open box is
        // dismissed and the visible dialog told to close, until ShowPik returns. The case still
        // fails through timedOut, even if the forced close happens to give the expected result.
        seen.timedOut = true;
        // Let nothing hang: close whatever is open.
        msgbox::Box box;
        if (msgbox::Find(box)) msgbox::Dismiss(box);
        HWND d = FindWindowW(L"PikFormWindow", nullptr);
        while (d && !IsWindowVisible(d)) d = FindWindowExW(nullptr, d, L"PikFormWindow", nullptr);
        if (d) PostMessageW(d, WM_CLOSE, 0, 0);
        Sleep(200);
        continue;
      }
      msgbox::Box box;
      // Boxes come before the dialog: a message box disables its owner, so a dialog under one
      // could not take input. The box is recorded before it is dismissed, and the wait below keeps
      // one box from being counted twice while it is closing.
      if (msgbox::Find(box)) {
        seen.boxes.push_back(box);
        msgbox::Dismiss(box);
        while (IsWindow(box.hwnd) && IsWindowVisible(box.hwnd) && !done) Sleep(10);
        continue;
      }
      // Walks the top-level windows of this class until a visible one turns up, or ends with null.
      // A hidden dialog window, whether not shown yet or put away, is thereby passed over.
      HWND d = nullptr;
      while ((d = FindWindowExW(nullptr, d, L"PikFormWindow", nullptr)) != nullptr)
        if (IsWindowVisible(d)) break;
      // A disabled dialog has a message box or another modal window over it, so it is left for a
      // later pass. `handled` is set before the callback runs, so a dialog that takes a moment to
      // close is not acted on a second time.
      if (d && d != handled && IsWindowEnabled(d)) {
        handled = d;
        ++seen.dialogs;
        Dialog dlg;
        dlg.hwnd = d;
        dlg.list = FindWindowExW(d, nullptr, WC_LISTVIEWW, nullptr);
        dlg.ok = GetDlgItem(d, IDOK);
        dlg.cancel = GetDlgItem(d, IDCANCEL);
        Sleep(50);
        user(dlg);
        continue;
      }
      Sleep(15);
    }
  });
  // Blocks until the dialog has ended, or returns without one when the fill fails or finds no
  // record. Only after it may `done` be set, and the join makes `seen` and whatever `user`
  // captured by reference readable on this thread.
  VARIANT_BOOL r = 0;
  HRESULT hr = p->ShowPik(&r);
  done = true;
  driver.join();
  if (FAILED(hr)) r = 1;  // not a Boolean: makes every check of it fail
  return r;
}

// The HRESULT is ignored: a failure shows as an unexpected text in the caller's check. For a
// cancelled pick the control puts up a message box and this call blocks until it is dismissed, so
// the caller needs another thread to do that.
std::wstring Selected(const ComPtr<_PIK>& p, short col) {
  UniqueBstr t;
  p->SelectedText(&col, t.Out());
  return std::wstring(t.View());
}

// A header's place in the vector is its column number, and the second value its width in twips.
// Number, text and width all go by reference, so they are copied into locals first. An empty
// vector adds no header, which the cases without headers rely on.
void Headers(const ComPtr<_PIK>& p, std::vector<std::pair<std::wstring, short>> hs) {
  for (short i = 0; i < static_cast<short>(hs.size()); ++i) {
    UniqueBstr h(hs[i].first);
    short col = i, w = hs[i].second;
    p->AddHeader(&col, h.InOut(), &w);
  }
}

void SetSql(const ComPtr<_PIK>& p, const wchar_t* sql) {
  UniqueBstr s(sql);
  p->put_PikSQL(s.Get());
}

void SetTitle(const ComPtr<_PIK>& p, const wchar_t* title) {
  UniqueBstr s(title);
  p->put_PikTitle(s.Get());
}

// Reads one Boolean property through a pointer to its getter. The start value 1 is neither
// VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that fails without writing fails the
// comparison with either.
VARIANT_BOOL Get(HRESULT (STDMETHODCALLTYPE _PIK::*f)(VARIANT_BOOL*), const ComPtr<_PIK>& p) {
  VARIANT_BOOL b = 1;
  (p.Get()->*f)(&b);
  return b;
}

// These texts are compared with what the box shows, so they have to match the control character by
// character, spelling included.
const wchar_t kOpenFailed[] = L"Active Connection may not be initialised or SQL Query may be wrong.";
const wchar_t kNoHeaders[] = L"Atleast one Column Header must be initialised";
const wchar_t kCancelled[] = L"Cannot access value if PIK is cancelled";

// ------------------------------------------------------------ with rows

const wchar_t kCustomers[] = L"SELECT code, name, city FROM customers ORDER BY code";

// The ways of ending the dialog as a pick, each choosing a row.
void TestPicks(IDispatch* conn) {
  // `row` is the row that the action is meant to pick and selects the expected texts below; the
  // callbacks hold their own literal. When a way is added, the two must agree: Select(2) goes with
  // row 2 and the texts of C3.
  struct Way {
    const char* name;
    int row;
    std::function<void(const Dialog&)> act;
  };
  const std::vector<Way> ways = {
      {"select a row and press Enter", 2,
       [](const Dialog& d) {
         d.Select(2);
         d.Enter();
       }},
      {"select a row and click Ok", 0,
       [](const Dialog& d) {
         d.Select(0);
         d.Click(d.ok);
       }},
      {"double-click a row", 3, [](const Dialog& d) { d.DoubleClick(3); }},
      {"select a row and use the access key of Ok", 1,
       [](const Dialog& d) {
         d.Select(1);
         d.AccessKey(L'o');
       }},
      {"Shift+Enter counts as Enter", 4,
       [](const Dialog& d) {
         d.Select(4);
         d.TypeWithHeld(VK_SHIFT, VK_RETURN);
       }},
      {"Ctrl+Enter counts as Enter", 0,
       [](const Dialog& d) {
         d.Select(0);
         d.TypeWithHeld(VK_CONTROL, VK_RETURN);
       }},
      {"Enter right away picks the first row, selected at the start", 0, [](const Dialog& d) { d.Enter(); }},
      {"type the first letter of a row, then Enter", 3,
       [](const Dialog& d) {
         PostMessageW(d.list, WM_CHAR, L'd', 1);
         d.Enter();
       }},
  };
  // code, name, city of the rows in order; the control trims the texts.
  const wchar_t* rows[5][3] = {{L"A1", L"Alpha", L"Oslo"},
                               {L"B2", L"Beta", L""},
                               {L"C3", L"Gamma Ray", L"Rome"},
                               {L"D4", L"Delta", L"Lima"},
                               {L"E5", L"Epsilon", L"Kyiv"}};
  for (const Way& w : ways) {
    // The filter is tested against the same string that names the case, and before the control is
    // created, so skipped cases cost nothing.
    if (!Wanted(std::string("pick: ") + w.name)) continue;
    check::Case c(std::string("pick: ") + w.name);
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    // Two headers for a query of three fields. SelectedText is still asked for column 2 below, so
    // the city must be readable although its column has no header.
    Headers(p, {{L"Code", 975}, {L"Name", 2400}});
    SetSql(p, kCustomers);
    SetTitle(p, L"Pick a customer");
    Seen seen;
    // For the third row the expected name is "Gamma Ray", while the list shows " Gamma Ray " with
    // its blanks. For B2 the city is null in the data and must come back as an empty text, not as
    // an error.
    VARIANT_BOOL r = Cycle(p, w.act, seen);
    c.Eq(r, VARIANT_TRUE, "ShowPik");
    c.Eq(Get(&_PIK::get_Cancel, p), VARIANT_FALSE, "Cancel");
    c.Eq(Get(&_PIK::get_EmptyList, p), VARIANT_FALSE, "EmptyList");
    for (short k = 0; k < 3; ++k)
      c.Eq(Selected(p, k), std::wstring(rows[w.row][k]), "SelectedText(" + std::to_string(k) + ")");
    c.Eq(seen.dialogs, 1, "dialogs shown");
    c.Eq(seen.boxes.size(), 0u, "message boxes");
    c.That(!seen.timedOut, "the dialog ended");
    c.That(FindWindowW(L"PikFormWindow", L"Pick a customer") == nullptr, "the dialog is unloaded after the cycle");
  }
}

// A click on a header sorts by its column, a second click the other way
// round; numbers as numbers, empty cells last. The row picked is the stored
// row shown where the user picks, and a row selected before the sort stays
// selected.
void TestHeaderSort(IDispatch* conn) {
  // One case: the headers clicked in order, the text of one column afterwards, and the row then
  // picked. The two select fields say whether the pick comes from a selection made before the sort
  // or after it. The selected row is an index into the list as it stands at that moment.
  struct Row {
    const char* name;
    const wchar_t* sql;
    std::vector<int> clicks;
    int column;             // shown after the clicks
    const wchar_t* shown;   // that column's texts, top to bottom
    int selectBefore;       // selected before the clicks, or -1
    int selectAfter;        // selected after the clicks, or -1
    const wchar_t* picked;  // SelectedText(0)
  };
  // Ordered by label, the rows come as 1, 10, 2, 25, because the labels are compared as text.
  // Sorting column 0 as text would leave that order unchanged, so the expected 1, 2, 10, 25 shows
  // that numbers were compared.
  const wchar_t* kNumbers = L"SELECT n, label FROM big32768 WHERE n IN (1, 2, 10, 25) ORDER BY label";
  // Names sort as Alpha, Beta, Delta, Epsilon, Gamma Ray, so the blank before Gamma does not bring
  // it to the front. Reversed, the codes read C3, E5, D4, B2, A1. In the case that selects row 3
  // beforehand, D4 moves to index 2 and must still be the row picked.
  const std::vector<Row> rows = {
      {"by name", kCustomers, {1}, 1, L"Alpha|Beta|Delta|Epsilon| Gamma Ray ", -1, 4, L"C3"},
      {"by name, then reversed", kCustomers, {1, 1}, 0, L"C3|E5|D4|B2|A1", -1, 0, L"C3"},
      {"by city, the empty city last", kCustomers, {2}, 0, L"E5|D4|A1|C3|B2", -1, 4, L"B2"},
      {"three clicks: ascending again", kCustomers, {2, 2, 2}, 2, L"Kyiv|Lima|Oslo|Rome|", -1, 1, L"D4"},
      {"another column after one sorted reversed sorts ascending",
       kCustomers,
       {1, 1, 0},
       0,
       L"A1|B2|C3|D4|E5",
       -1,
       2,
       L"C3"},
      {"the selected row stays selected", kCustomers, {1, 1}, 0, L"C3|E5|D4|B2|A1", 3, -1, L"D4"},
      {"numbers as numbers", kNumbers, {0}, 0, L"1|2|10|25", -1, 2, L"10"},
      {"numbers reversed", kNumbers, {0, 0}, 0, L"25|10|2|1", -1, 0, L"25"},
      {"before a click the query's order", kNumbers, {}, 0, L"1|10|2|25", -1, 3, L"25"},
  };
  for (const Row& row : rows) {
    const std::string name = std::string("header sort: ") + row.name;
    if (!Wanted(name)) continue;
    check::Case c(name);
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    // This compares addresses, not texts: it works because the table stores the very pointer
    // kCustomers. A row holding its own copy of that query would get the two headers for numbers.
    if (row.sql == kCustomers) Headers(p, {{L"Code", 975}, {L"Name", 1800}, {L"City", 1200}});
    else Headers(p, {{L"N", 975}, {L"Label", 1800}});
    SetSql(p, row.sql);
    SetTitle(p, L"Sort");
    std::wstring shown;
    Seen seen;
    VARIANT_BOOL r = Cycle(
        p,
        [&](const Dialog& d) {
          // The order matters: selecting first tests that the selection moves with its row, and
          // the second Select uses indexes of the sorted list. ClickHeader sends its messages, so
          // the list is sorted before its texts are read. `shown` is written on the driver thread
          // and read after Cycle has joined it.
          if (row.selectBefore >= 0) d.Select(row.selectBefore);
          for (int col : row.clicks) d.ClickHeader(col);
          shown = d.Shown(row.column);
          if (row.selectAfter >= 0) d.Select(row.selectAfter);
          d.Click(d.ok);
        },
        seen);
    c.Eq(shown, std::wstring(row.shown), "the column's texts after the clicks");
    c.Eq(r, VARIANT_TRUE, "ShowPik");
    c.Eq(Selected(p, 0), std::wstring(row.picked), "SelectedText(0)");
    c.That(!seen.timedOut, "the dialog ended");
  }
}

void TestCancels(IDispatch* conn) {
  // The ways select row 1 before they cancel, so a control that reported the selection in spite of
  // the cancel would fail the checks.
  struct Way {
    const char* name;
    std::function<void(const Dialog&)> act;
  };
  const std::vector<Way> ways = {
      {"click Cancel",
       [](const Dialog& d) {
         d.Select(1);
         d.Click(d.cancel);
       }},
      {"press Esc",
       [](const Dialog& d) {
         d.Select(1);
         d.Esc();
       }},
      {"the close box",
       [](const Dialog& d) {
         d.Select(1);
         d.CloseBox();
       }},
      {"the access key of Cancel",
       [](const Dialog& d) {
         d.Select(1);
         d.AccessKey(L'c');
       }},
      {"Tab twice to Cancel, then Enter",
       [](const Dialog& d) {
         d.Select(1);
         d.Key(d.list, VK_TAB);
         d.Key(d.list, VK_TAB);
         // The two Tabs are only queued at this point. Enter must not be posted before the focus
         // has reached Cancel, or it could act on another control. The wait is at most 100 times
         // 10 ms, one second, and then goes on regardless.
         for (int i = 0; i < 100 && d.Focus() != d.cancel; ++i) Sleep(10);
         d.Key(d.cancel, VK_RETURN);
       }},
  };
  for (const Way& w : ways) {
    if (!Wanted(std::string("cancel: ") + w.name)) continue;
    check::Case c(std::string("cancel: ") + w.name);
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    Headers(p, {{L"Code", 975}, {L"Name", 2400}});
    SetSql(p, kCustomers);
    SetTitle(p, L"Pick or cancel");
    Seen seen;
    VARIANT_BOOL r = Cycle(p, w.act, seen);
    c.Eq(r, VARIANT_FALSE, "ShowPik");
    c.Eq(Get(&_PIK::get_Cancel, p), VARIANT_TRUE, "Cancel");
    c.Eq(seen.boxes.size(), 0u, "message boxes during the cycle");
    c.That(!seen.timedOut, "the dialog ended");
    // Reading the row of a cancelled pick: a message, and an empty text.
    Seen after;
    std::atomic<bool> done{false};
    // Selected blocks this thread in the control's message box, so a helper thread has to be
    // running beforehand to read and dismiss it. If no box appears within 10 seconds the helper
    // ends with nothing recorded, and the count check below fails.
    std::thread t([&] {
      msgbox::Box b;
      if (msgbox::WaitFor(b, 10000)) {
        after.boxes.push_back(b);
        msgbox::Dismiss(b);
      }
    });
    // The join has to come before `after` is read, since the helper writes it. The text is checked
    // even without a box: reading a cancelled pick must give an empty string either way.
    std::wstring text = Selected(p, 0);
    t.join();
    c.Eq(text, std::wstring(), "SelectedText(0) after a cancel");
    if (c.Eq(after.boxes.size(), 1u, "message for reading a cancelled pick")) {
      c.Eq(after.boxes[0].text, std::wstring(kCancelled), "its text");
      c.Eq(after.boxes[0].style, 0, "its style");
    }
  }
}

void TestDialogItself(IDispatch* conn) {
  check::Case c("dialog: frame, icon, layout in twips, list view, tab order, focus");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
  Headers(p, {{L"Code", 975}, {L"Name", 2400}});
  SetSql(p, kCustomers);
  SetTitle(p, L"Layout");
  p->put_PikHeight(5000);
  p->put_PikWidth(7000);
  win32::UniqueWindowDC screen(nullptr);
  // There are 1440 twips to an inch, so this is twips per pixel in each direction. At 96 dots per
  // inch it is 15, and a button 975 twips wide measures 65 pixels.
  const double tx = 1440.0 / GetDeviceCaps(screen.Get(), LOGPIXELSX),
               ty = 1440.0 / GetDeviceCaps(screen.Get(), LOGPIXELSY);
  // Compares pixels with a size in twips, allowing one pixel for rounding. At 15 twips per pixel,
  // 7000 twips are 466.67, rounded to 467, so 466 to 468 pass.
  auto closeTo = [&](long got, double wantTwips, double tpp, const std::string& what) {
    long want = std::lround(wantTwips / tpp);
    c.That(std::labs(got - want) <= 1, what + ": " + std::to_string(got) + " px, want " + std::to_string(want));
  };
  Seen seen;
  // The checks run on the driver thread while the dialog is open, since its windows are gone
  // afterwards. They only read; the Esc at the end is what lets ShowPik return.
  Cycle(
      p,
      [&](const Dialog& d) {
        wchar_t title[128];
        GetWindowTextW(d.hwnd, title, 128);
        c.Eq(std::wstring(title), std::wstring(L"Layout"), "title");
        LONG style = GetWindowLongW(d.hwnd, GWL_STYLE), ex = GetWindowLongW(d.hwnd, GWL_EXSTYLE);
        c.That((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "caption and close box");
        c.That(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)),
               "no minimize, maximize or sizing frame");
        c.That((ex & WS_EX_DLGMODALFRAME) && !(ex & WS_EX_APPWINDOW),
               "fixed dialog frame, not an application window");
        c.That(GetWindow(d.hwnd, GW_OWNER) != nullptr, "owned, so not in the task bar");
        c.That(SendMessageW(d.hwnd, WM_GETICON, ICON_BIG, 0) && SendMessageW(d.hwnd, WM_GETICON, ICON_SMALL, 0),
               "its own icon");
        RECT wr, cr, work;
        GetWindowRect(d.hwnd, &wr);
        GetClientRect(d.hwnd, &cr);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Centring is measured against the work area, which leaves out the task bar. The tolerance
        // of 2 pixels takes up the halves lost in the integer divisions.
        c.That(std::labs((wr.left + wr.right) / 2 - (work.left + work.right) / 2) <= 2 &&
                   std::labs((wr.top + wr.bottom) / 2 - (work.top + work.bottom) / 2) <= 2,
               "centred on the screen");
        closeTo(wr.right - wr.left, 7000, tx, "outer width");
        closeTo(wr.bottom - wr.top, 5020, ty, "outer height, raised by 20 twips");
        RECT lr, okr, car;
        GetWindowRect(d.list, &lr);
        GetWindowRect(d.ok, &okr);
        GetWindowRect(d.cancel, &car);
        POINT origin = {0, 0};
        // Turns the client area's corner into screen coordinates, so that the controls'
        // rectangles, which GetWindowRect gives in screen coordinates, can be compared with
        // positions inside the dialog.
        ClientToScreen(d.hwnd, &origin);
        closeTo(lr.left - origin.x, 0, tx, "list left");
        closeTo(lr.right - lr.left, 7000, tx, "list as wide as the window");
        closeTo(okr.right - okr.left, 975, tx, "Ok width");
        closeTo(okr.bottom - okr.top, 350, ty, "Ok height");
        // The list's height is the inner height before the last 20 twips less
        // one button; the buttons stand 20 twips below it.
        const double innerBefore = (cr.bottom - cr.top) * ty - 20;
        closeTo(lr.bottom - lr.top, innerBefore - 350, ty, "list height");
        closeTo(okr.top - origin.y, innerBefore - 350 + 20, ty, "Ok top");
        closeTo(car.top - origin.y, innerBefore - 350 + 20, ty, "Cancel top");
        // The right-hand positions are worked out from the inner width, because the frame takes
        // part of the 7000 twips. Ok starts two button widths and a gap of 20 before the inner
        // right edge: at an inner width of 6900 twips that is 6900 - 1950 - 20 = 4930.
        closeTo(car.left - origin.x, (cr.right - cr.left) * tx - 975, tx, "Cancel flush right");
        closeTo(okr.left - origin.x, (cr.right - cr.left) * tx - 2 * 975 - 20, tx, "Ok 20 twips left of Cancel");
        wchar_t cap[32];
        GetWindowTextW(d.ok, cap, 32);
        c.Eq(std::wstring(cap), std::wstring(L"&Ok"), "Ok caption");
        GetWindowTextW(d.cancel, cap, 32);
        c.Eq(std::wstring(cap), std::wstring(L"&Cancel"), "Cancel caption");
        c.That(GetWindowLongW(d.ok, GWL_STYLE) & BS_DEFPUSHBUTTON, "Ok is the default button");
        LONG ls = GetWindowLongW(d.list, GWL_STYLE);
        c.That((ls & LVS_TYPEMASK) == LVS_REPORT && (ls & LVS_SINGLESEL), "report view, single selection");
        c.That(SendMessageW(d.list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT,
               "full-row selection");
        // Under version 6 of the common controls the dialog's controls come
        // from comctl32, buttons included (version 5 leaves buttons to user32):
        // only the control's activation context can bring that about, this
        // program having no manifest of its own.
        auto ownerOf = [](HWND h) {
          HMODULE m = nullptr;
          // Finds the module that holds the class's window procedure, which tells who implements
          // the control. The unchanged-refcount flag means that no FreeLibrary is due.
          GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(GetClassLongPtrW(h, GCLP_WNDPROC)), &m);
          wchar_t path[MAX_PATH] = {};
          GetModuleFileNameW(m, path, MAX_PATH);
          std::wstring p = path;
          CharLowerW(p.data());
          // With no backslash in the path rfind gives npos, and npos + 1 wraps to 0, so the whole
          // string is returned.
          return p.substr(p.rfind(L'\\') + 1);
        };
        c.Eq(ownerOf(d.ok), std::wstring(L"comctl32.dll"), "buttons of common controls version 6");
        c.Eq(ownerOf(d.list), std::wstring(L"comctl32.dll"), "the list view of the common controls");
        LOGFONTW lf = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(d.list, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        c.Eq(std::wstring(lf.lfFaceName), std::wstring(L"Arial"), "list font");
        c.Eq(d.Focus(), d.list, "the list has the focus");
        // A start index of -1 makes the search begin before the first row. The result is then the
        // first selected row, or -1 if there is none.
        c.Eq(static_cast<int>(SendMessageW(d.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)), 0,
             "the first row is selected");
        c.Eq(static_cast<int>(SendMessageW(d.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)), 0,
             "and has the focus mark");
        // Follows the tab order by asking the dialog manager, without moving the focus. The third
        // step must wrap round to the list.
        c.Eq(GetNextDlgTabItem(d.hwnd, d.list, FALSE), d.ok, "tab order: list, Ok");
        c.Eq(GetNextDlgTabItem(d.hwnd, d.ok, FALSE), d.cancel, "tab order: Ok, Cancel");
        c.Eq(GetNextDlgTabItem(d.hwnd, d.cancel, FALSE), d.list, "tab order: Cancel, list");
        // Columns: two from the descriptors, the third titled by its field.
        c.Eq(d.Columns(), 3, "columns");
        c.Eq(d.ColumnText(0), std::wstring(L"Code"), "column 0 title");
        c.Eq(d.ColumnText(1), std::wstring(L"Name"), "column 1 title");
        c.Eq(d.ColumnText(2), std::wstring(L"CITY"), "column 2 titled by its field, upper case");
        closeTo(d.ColumnWidth(0), 975, tx, "column 0 width");
        closeTo(d.ColumnWidth(1), 2400, tx, "column 1 width");
        c.Eq(d.ColumnWidth(2), 0, "column 2 takes no room");
        c.Eq(d.Rows(), 5, "rows");
        // The list shows the blanks around the name, and SelectedText gives it trimmed. This check
        // and the expected texts in TestPicks pin down both sides of that difference.
        c.Eq(d.Cell(2, 1), std::wstring(L" Gamma Ray "), "a cell as the data has it");
        c.Eq(d.Cell(1, 2), std::wstring(), "a null shows as empty");
        d.Esc();
      },
      seen);
  c.Eq(seen.dialogs, 1, "dialogs shown");
}

void TestOutcomes(IDispatch* conn) {
  // One configuration and all that can be observed of it: the boxes in order, the number of
  // dialogs and the three Booleans. `dialogs` may be 1 even with an error box, because some
  // failures still leave an empty dialog that has to be closed.
  struct Row {
    const char* name;
    const wchar_t* sql;
    std::vector<std::pair<std::wstring, short>> headers;
    bool connect;
    std::vector<std::pair<std::wstring, int>> boxes;  // text, style, in order
    int dialogs;
    VARIANT_BOOL result, cancel, empty;
  };
  const VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
  // A runtime error shows as its number directly followed by its text, as in "13Type mismatch",
  // with style 16; the control's own messages have style 0. An empty result counts as ShowPik true
  // with Cancel true as well, so EmptyList is what tells it from a pick.
  const std::vector<Row> rows = {
      {"no record: not shown, reported empty",
       L"SELECT code, name FROM empty_t",
       {{L"Code", 975}},
       true,
       {},
       0,
       T,
       T,
       T},
      {"a rejected query", L"SELECT nothing FROM nowhere", {{L"Code", 975}}, true, {{kOpenFailed, 0}}, 0, F, T, F},
      {"no connection", kCustomers, {{L"Code", 975}}, false, {{kOpenFailed, 0}}, 0, F, T, F},
      {"no headers: the message first, then the dialog", kCustomers, {}, true, {{kNoHeaders, 0}}, 1, F, T, F},
      {"a header with the separator in it",
       kCustomers,
       {{L"Co||de", 975}},
       true,
       {{L"13Type mismatch", 16}},
       1,
       F,
       T,
       F},
      {"two descriptors more than fields: the recordset's own error on the first record",
       L"SELECT code, name FROM customers",
       {{L"A", 900}, {L"B", 900}, {L"C", 900}, {L"D", 900}},
       true,
       {{L"3265Item cannot be found in the collection corresponding to the requested name or ordinal.", 16}},
       1,
       F,
       T,
       F},
      {"32,769 records: overflow before the first item",
       L"SELECT n, label FROM big32769",
       {{L"N", 900}},
       true,
       {{L"6Overflow", 16}},
       1,
       F,
       T,
       F},
  };
  for (const Row& row : rows) {
    if (!Wanted(std::string("outcome: ") + row.name)) continue;
    check::Case c(std::string("outcome: ") + row.name);
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    if (row.connect) p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    Headers(p, row.headers);
    SetSql(p, row.sql);
    SetTitle(p, L"Outcome");
    Seen seen;
    // Stays -1 when no dialog appears, because the callback is then not called. The check on it
    // below is made only for rows that expect a dialog.
    int shownRows = -1;
    VARIANT_BOOL r = Cycle(
        p,
        [&](const Dialog& d) {
          shownRows = d.Rows();
          d.Esc();
        },
        seen);
    c.Eq(r, row.result, "ShowPik");
    c.Eq(Get(&_PIK::get_Cancel, p), row.cancel, "Cancel");
    c.Eq(Get(&_PIK::get_EmptyList, p), row.empty, "EmptyList");
    c.Eq(seen.dialogs, row.dialogs, "dialogs shown");
    // Style 16 marks the runtime errors, and in these cases they strike before the first item is
    // added, so the dialog must be empty. The case without headers has style 0 and is left out:
    // its list is filled normally.
    if (row.dialogs && row.boxes.size() && row.boxes[0].second == 16)
      c.Eq(shownRows, 0, "no item after the failure");
    // The texts are compared only when the counts agree; otherwise the loop could index past the
    // end of seen.boxes.
    if (c.Eq(seen.boxes.size(), row.boxes.size(), "message boxes"))
      for (size_t i = 0; i < row.boxes.size(); ++i) {
        c.Eq(seen.boxes[i].text, row.boxes[i].first, "message text");
        c.Eq(seen.boxes[i].style, row.boxes[i].second, "message style");
      }
    c.That(!seen.timedOut, "the cycle ended");
  }
}

void TestNoHeadersPick(IDispatch* conn) {
  check::Case c("no headers: every field a zero-width column, still picked");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
  SetSql(p, kCustomers);
  SetTitle(p, L"Fields only");
  Seen seen;
  std::vector<std::wstring> titles;
  std::vector<int> widths;
  VARIANT_BOOL r = Cycle(
      p,
      [&](const Dialog& d) {
        // Titles and widths are copied while the dialog is open and compared after the cycle.
        // Nothing is visible in columns of width 0, but the cells still hold their texts, which is
        // why the pick below can return code and city.
        for (int i = 0; i < d.Columns(); ++i)
          titles.push_back(d.ColumnText(i)), widths.push_back(d.ColumnWidth(i));
        d.Select(3);
        d.Enter();
      },
      seen);
  c.Eq(r, VARIANT_TRUE, "ShowPik");
  c.That(titles == std::vector<std::wstring>{L"CODE", L"NAME", L"CITY"},
         "columns titled by the upper-cased field names");
  c.That(widths == std::vector<int>{0, 0, 0}, "all of width 0");
  c.Eq(Selected(p, 0), std::wstring(L"D4"), "SelectedText(0)");
  c.Eq(Selected(p, 2), std::wstring(L"Lima"), "SelectedText(2)");
  c.Eq(seen.boxes.size(), 1u, "the one message about headers");
}

void TestFullList(IDispatch* conn) {
  // The counterpart of the 32,769 record case in TestOutcomes. With one record fewer the list is
  // filled completely and the overflow is reported after the last item, so the dialog can still be
  // used for a pick.
  check::Case c("32,768 records: all shown, the overflow reported, the last row picked");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
  Headers(p, {{L"N", 900}, {L"Label", 2000}});
  SetSql(p, L"SELECT n, label FROM big32768 ORDER BY n");
  SetTitle(p, L"Many");
  Seen seen;
  int shown = 0;
  std::wstring last;
  VARIANT_BOOL r = Cycle(
      p,
      [&](const Dialog& d) {
        shown = d.Rows();
        // Rows count from 0, so 32767 is the last of the 32,768.
        last = d.Cell(32767, 1);
        d.Select(32767);
        d.Enter();
      },
      seen, 120000);
  c.Eq(shown, 32768, "rows in the list");
  c.Eq(last, std::wstring(L"label 32768"), "the last row's text");
  c.Eq(r, VARIANT_TRUE, "ShowPik");
  c.Eq(Selected(p, 0), std::wstring(L"32768"), "SelectedText(0)");
  if (c.Eq(seen.boxes.size(), 1u, "message boxes")) {
    c.Eq(seen.boxes[0].text, std::wstring(L"6Overflow"), "overflow after the last item");
    c.Eq(seen.boxes[0].style, 16, "its style");
  }
}

void TestTwoCyclesOneControl(IDispatch* conn) {
  check::Case c("two cycles on one control, the dialog shared");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
  Headers(p, {{L"Code", 975}, {L"Name", 2400}});
  SetSql(p, kCustomers);
  SetTitle(p, L"Twice");
  // Shared by both cycles on purpose, so the dialog count at the end is 2. The headers, query and
  // title are set once and must still hold for the second cycle.
  Seen seen;
  Cycle(
      p,
      [](const Dialog& d) {
        d.Select(0);
        d.Enter();
      },
      seen);
  c.Eq(Selected(p, 1), std::wstring(L"Alpha"), "first pick");
  Cycle(
      p,
      [](const Dialog& d) {
        d.Select(4);
        d.Click(d.ok);
      },
      seen);
  // The second pick has to replace the first. Had the control kept the old row, this would still
  // read Alpha.
  c.Eq(Selected(p, 1), std::wstring(L"Epsilon"), "second pick");
  c.Eq(seen.dialogs, 2, "dialogs shown");
}

// ------------------------------------------------------- message boxes

// A window of the application's own, active on the user-interface thread.
class AppWindow {
 public:
  // SetActiveWindow works on the calling thread's windows, so the object must be created on the
  // thread that later calls ShowPik. A box that takes the active window as its owner then finds
  // this one.
  AppWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, kClass, L"The application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                            nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(hwnd_);
    SetActiveWindow(hwnd_);
  }
  ~AppWindow() {
    // The window goes first: a class cannot be unregistered while a window of it exists. Removing
    // the class lets the next AppWindow register the same name again.
    DestroyWindow(hwnd_);
    UnregisterClassW(kClass, GetModuleHandleW(nullptr));
  }
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  HWND Hwnd() const { return hwnd_; }

 private:
  static constexpr wchar_t kClass[] = L"CycleTestApplication";
  HWND hwnd_;
};

// The title every message box carries: this program's name, which has no
// version block to describe it.
const wchar_t kAppTitle[] = L"cycle_test";

ComPtr<_PIK> g_cancelled;  // read from the timer below while a dialog is up

// Runs on the user-interface thread, called from the message loop of the open dialog. A timer
// procedure receives no pointer of the caller's, hence the global control.
void CALLBACK ReadCancelledPick(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat. The message box below runs a message loop of its own, so without this the timer
  // would fire again every 300 ms while the box is up and open further boxes.
  KillTimer(nullptr, id);
  Selected(g_cancelled, 0);
}

// Message boxes belong to the window the user works in and keep it disabled
// while they are up: the application's window when the fill fails, the
// dialog when the application asks for something while the dialog is up.
void TestMessageBoxOwners(IDispatch* conn) {
  {
    check::Case c("message box: owned by the application's active window, titled with the application's name");
    // Declared before the control, so it outlives it and is still the active window when the box
    // is created.
    AppWindow app;
    c.Eq(GetActiveWindow(), app.Hwnd(), "the application's window is active");
    ComPtr<_PIK> p = NewPik(c);
    if (!p) return;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    Headers(p, {{L"Code", 975}});
    SetSql(p, L"SELECT nothing FROM nowhere");
    Seen seen;
    Cycle(
        p, [](const Dialog& d) { d.Esc(); }, seen);
    if (c.Eq(seen.boxes.size(), 1u, "message boxes")) {
      c.Eq(seen.boxes[0].text, std::wstring(kOpenFailed), "its text");
      c.Eq(seen.boxes[0].owner, app.Hwnd(), "its owner");
      // The state recorded by msgbox::Find, from the time when the box was up. The check after the
      // cycle is the other half: dismissing the box must enable the window again.
      c.That(!seen.boxes[0].ownerEnabled, "the application's window is disabled while it is up");
      c.Eq(seen.boxes[0].title, std::wstring(kAppTitle), "its title");
    }
    c.That(IsWindowEnabled(app.Hwnd()), "the application's window is enabled again");
  }
  {
    check::Case c("message box: owned by the dialog while the dialog is up");
    AppWindow app;
    ComPtr<_PIK> p = NewPik(c);
    // Two controls are needed: p keeps its dialog open while g_cancelled, already cancelled, is
    // asked for its row and puts up the message.
    g_cancelled = NewPik(c);
    if (!p || !g_cancelled) return g_cancelled.Reset();
    for (const ComPtr<_PIK>* each : {&p, &g_cancelled}) {
      (*each)->ActiveConnection(reinterpret_cast<_Connection*>(conn));
      Headers(*each, {{L"Code", 975}, {L"Name", 2400}});
      SetSql(*each, kCustomers);
    }
    Seen first;
    // Ends this control's pick with Esc, so that reading it later gives the message about a
    // cancelled pick.
    Cycle(
        g_cancelled, [](const Dialog& d) { d.Esc(); }, first);
    SetTitle(p, L"Up");
    // Set after the first cycle, so that it fires in the second one. With no window given, the
    // timer belongs to this thread and is served by whatever loop is running, here the dialog's.
    UINT_PTR timer = SetTimer(nullptr, 0, 300, ReadCancelledPick);
    msgbox::Box box;
    bool found = false;
    HWND dialog = nullptr;
    Seen seen;
    Cycle(
        p,
        [&](const Dialog& d) {
          dialog = d.hwnd;
          // The driver thread is inside this callback, so the box handling in Cycle's loop does
          // not run; the callback has to find and dismiss the box itself. That is also why the
          // result is in `box` and not in seen.boxes.
          found = msgbox::WaitFor(box, 10000);
          if (found) {
            // Read while the box is still up, since dismissing it enables the owner again. Without
            // an owner the value is false, and the owner check below fails instead.
            box.ownerEnabled = box.owner && IsWindowEnabled(box.owner);
            msgbox::Dismiss(box);
            while (IsWindow(box.hwnd) && IsWindowVisible(box.hwnd)) Sleep(10);
          }
          d.Esc();
        },
        seen);
    // Needed when the dialog ended before the timer fired. If the callback has already killed the
    // timer, this call does nothing.
    KillTimer(nullptr, timer);
    if (c.That(found, "a message box while the dialog is up")) {
      c.Eq(box.text, std::wstring(kCancelled), "its text");
      c.Eq(box.owner, dialog, "its owner");
      c.That(!box.ownerEnabled, "the dialog is disabled while it is up");
      c.Eq(box.title, std::wstring(kAppTitle), "its title");
    }
    c.That(!seen.timedOut, "the cycle ended");
    // A global would otherwise be released when the program ends, after wmain has called
    // CoUninitialize.
    g_cancelled.Reset();
  }
}

// ------------------------------------------- the data access failing

// The test recordset's fault switch and its count of live objects, from the
// very module that COM loaded for ADO's Recordset class.
struct RecordsetFaults {
  using SetFault = BOOL(STDAPICALLTYPE*)(const wchar_t*, LONG);
  using Live = LONG(STDAPICALLTYPE*)();
  win32::UniqueHandle<HMODULE, &FreeLibrary> module;
  SetFault set = nullptr;
  Live live = nullptr;

  // Loading by full path from the program's own directory gives the handle of the module if it is
  // already in the process, so the switch set here is the one the control's recordset obeys. If
  // the library or an export is missing, the pointers stay null and callers test them.
  explicit RecordsetFaults(check::Case& c) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.rfind(L'\\') + 1) + L"odbc_recordset.dll";
    module.Reset(LoadLibraryW(dll.c_str()));
    if (module) {
      set = reinterpret_cast<SetFault>(GetProcAddress(module.Get(), "OdbcTestFault"));
      live = reinterpret_cast<Live>(GetProcAddress(module.Get(), "OdbcTestLiveObjects"));
    }
    c.That(set && live, "the test recordset's hooks");
  }
  // Clears the fault so that it does not reach the next case. The destructor's body runs before
  // the members are destroyed, so the library is still loaded during this call.
  ~RecordsetFaults() {
    if (set) set(L"none", 0);
  }
  RecordsetFaults(const RecordsetFaults&) = delete;
  RecordsetFaults& operator=(const RecordsetFaults&) = delete;
};

// The provider failing under the control: each case ends in one of the
// specified outcomes with its message, the rows before a failure in the
// list and nothing else, and every object of the recordset released (the
// field wrappers once lost their reference when a name lookup failed).
void TestDataFailures(IDispatch* conn) {
  // `row` is the record at which the fault strikes, counted from 0. A value fault at row 2 leaves
  // two complete rows in the list, while a cursor fault at row 3 strikes after the fourth was
  // added and leaves four.
  struct Row {
    const char* name;
    const wchar_t* fault;
    LONG row;
    std::wstring message;  // the whole text, or its start for a system text
    int style;
    int shownRows;  // -1: no dialog
  };
  const std::vector<Row> rows = {
      {"a field that cannot find its value's name", L"field without Value", 0, L"-2147352570", 16, 0},
      {"a field collection that cannot find its item's name", L"fields without Item", 0, L"-2147352570", 16, 0},
      {"a value that cannot be read on the third record", L"value at row", 2,
       L"-2147467259The provider lost the row.", 16, 2},
      {"the cursor failing after the fourth record", L"move next at row", 3,
       L"-2147467259The provider lost its cursor.", 16, 4},
      {"the provider failing while it reads the result at open", L"fetch at row", 2, kOpenFailed, 0, -1},
  };
  const wchar_t* want[5][3] = {{L"A1", L"Alpha", L"Oslo"},
                               {L"B2", L"Beta", L""},
                               {L"C3", L" Gamma Ray ", L"Rome"},
                               {L"D4", L"Delta", L"Lima"},
                               {L"E5", L"Epsilon", L"Kyiv"}};
  for (const Row& row : rows) {
    if (!Wanted(std::string("data failure: ") + row.name)) continue;
    check::Case c(std::string("data failure: ") + row.name);
    // Created anew for each case, so its destructor resets the switch between them. It stands
    // before the control and is therefore destroyed after it.
    RecordsetFaults faults(c);
    if (!faults.set) continue;
    c.That(faults.set(row.fault, row.row), "the fault is known");
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    Headers(p, {{L"Code", 975}, {L"Name", 2400}, {L"City", 1200}});
    SetSql(p, kCustomers);
    SetTitle(p, L"Failing");
    Seen seen;
    // Starts at -1, the value the table uses for "no dialog", so one comparison covers both the
    // row count and the missing dialog.
    int shown = -1;
    bool rowsRight = true;
    // A list with rows is still a list to pick from: the second row.
    VARIANT_BOOL r = Cycle(
        p,
        [&](const Dialog& d) {
          shown = d.Rows();
          // Compares with the padded texts of the list, such as " Gamma Ray ", not with the
          // trimmed ones of SelectedText. The limit of 5 keeps the index inside `want` if the list
          // has more rows than expected.
          for (int i = 0; i < shown && i < 5; ++i)
            for (int k = 0; k < 3; ++k) rowsRight = rowsRight && d.Cell(i, k) == want[i][k];
          if (shown > 1) {
            d.Select(1);
            d.Enter();
          } else {
            d.Esc();
          }
        },
        seen);
    // Mirrors the choice in the callback: with more than one row expected, the second is picked
    // and the cycle must end as a normal pick in spite of the error box. Otherwise Esc, or the
    // missing dialog, makes it a cancel.
    const bool picked = row.shownRows > 1;
    c.Eq(shown, row.shownRows, "rows shown (-1: no dialog)");
    c.That(rowsRight, "the rows shown are the first records, cell by cell");
    c.Eq(r, picked ? VARIANT_TRUE : VARIANT_FALSE, "ShowPik");
    c.Eq(Get(&_PIK::get_Cancel, p), picked ? VARIANT_FALSE : VARIANT_TRUE, "Cancel");
    if (picked) c.Eq(Selected(p, 1), std::wstring(L"Beta"), "SelectedText(1) of the row picked");
    if (c.Eq(seen.boxes.size(), 1u, "message boxes")) {
      // True when the box's text starts with the expected one. For the failed name lookups the
      // table gives just the number, because the wording after it comes from the system.
      c.That(seen.boxes[0].text.rfind(row.message, 0) == 0,
             "message " + check::Narrow(seen.boxes[0].text) + ", want " + check::Narrow(row.message));
      c.Eq(seen.boxes[0].style, row.style, "its style");
    }
    c.That(!seen.timedOut, "the cycle ended");
    // Counted while the control p still exists, so zero means that the recordset's objects were
    // released by the end of the cycle, not first by the control's destruction.
    c.Eq(faults.live(), 0L, "objects of the recordset left after the cycle");
  }

  // A connection that the application closed before the pick.
  if (!Wanted("data failure: a connection closed")) return;
  check::Case c("data failure: a connection closed before the pick fails the open");
  RecordsetFaults faults(c);
  // A connection of its own, because the shared one must stay open for the tests that follow.
  ComPtr<IDispatch> closed = OpenConnection(c);
  ComPtr<_PIK> p = closed ? NewPik(c) : ComPtr<_PIK>();
  if (!p) return;
  // Handed over while open and closed afterwards, so the control holds a connection that has
  // become unusable by the time ShowPik opens the query.
  p->ActiveConnection(reinterpret_cast<_Connection*>(closed.Get()));
  c.Hr(DispCall(closed.Get(), L"Close", DISPATCH_METHOD, {}, nullptr), "Connection.Close");
  Headers(p, {{L"Code", 975}});
  SetSql(p, kCustomers);
  Seen seen;
  VARIANT_BOOL r = Cycle(
      p, [](const Dialog& d) { d.Esc(); }, seen);
  c.Eq(r, VARIANT_FALSE, "ShowPik");
  c.Eq(Get(&_PIK::get_Cancel, p), VARIANT_TRUE, "Cancel");
  c.Eq(seen.dialogs, 0, "dialogs shown");
  if (c.Eq(seen.boxes.size(), 1u, "message boxes"))
    c.Eq(seen.boxes[0].text, std::wstring(kOpenFailed), "its text");
  if (faults.live) c.Eq(faults.live(), 0L, "objects of the recordset left after the cycle");
}

// ------------------------------------------------------ Wine's own ADO

void TestWineAdo(IDispatch* conn) {
  // The same outcome table as in TestOutcomes, without dialogs: this recordset has no rows, so a
  // successful open ends as empty and the count of dialogs must be 0 in all three cases.
  struct Row {
    const char* name;
    const wchar_t* sql;
    bool connect;
    std::vector<std::wstring> boxes;
    VARIANT_BOOL result, cancel, empty;
  };
  const VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
  const std::vector<Row> rows = {
      {"the open succeeds and, with no rows, the outcome is empty", kCustomers, true, {}, T, T, T},
      {"a query the data source rejects fails the open",
       L"SELECT nothing FROM nowhere",
       true,
       {kOpenFailed},
       F,
       T,
       F},
      {"no connection fails the open", kCustomers, false, {kOpenFailed}, F, T, F},
  };
  for (const Row& row : rows) {
    check::Case c(std::string("wine ado: ") + row.name);
    ComPtr<_PIK> p = NewPik(c);
    if (!p) continue;
    if (row.connect) c.Hr(p->ActiveConnection(reinterpret_cast<_Connection*>(conn)), "ActiveConnection");
    Headers(p, {{L"Code", 975}, {L"Name", 2400}});
    SetSql(p, row.sql);
    SetTitle(p, L"Wine ADO");
    Seen seen;
    VARIANT_BOOL r = Cycle(
        p, [](const Dialog& d) { d.Esc(); }, seen, 30000);
    c.Eq(r, row.result, "ShowPik");
    c.Eq(Get(&_PIK::get_Cancel, p), row.cancel, "Cancel");
    c.Eq(Get(&_PIK::get_EmptyList, p), row.empty, "EmptyList");
    c.Eq(seen.dialogs, 0, "dialogs shown");
    if (c.Eq(seen.boxes.size(), row.boxes.size(), "message boxes"))
      for (size_t i = 0; i < row.boxes.size(); ++i) c.Eq(seen.boxes[i].text, row.boxes[i], "message text");
  }
  // What Wine's recordset reports of the fields, read as the control reads them.
  check::Case c("wine ado: the recordset reports the field names");
  CLSID clsid;
  ComPtr<IDispatch> rs;
  if (c.Hr(CLSIDFromProgID(L"ADODB.Recordset", &clsid), "ProgID") &&
      c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, rs.OutVoid()), "create")) {
    DispCall(rs.Get(), L"CursorLocation", DISPATCH_PROPERTYPUT, {*UniqueVariant::I4(3).Get()}, nullptr);
    // Named variables keep the arguments alive until Open has returned, since DispCall receives
    // shallow copies. They are listed in the order that ADO's Open declares them, and DispCall
    // reverses them.
    UniqueVariant src = Text(kCustomers), cv = UniqueVariant::Object(conn), a = UniqueVariant::I4(0),
                  b = UniqueVariant::I4(1), o = UniqueVariant::I4(1);
    c.Hr(DispCall(rs.Get(), L"Open", DISPATCH_METHOD, {*src.Get(), *cv.Get(), *a.Get(), *b.Get(), *o.Get()},
                  nullptr),
         "Open");
    UniqueVariant fields;
    if (c.Hr(DispCall(rs.Get(), L"Fields", DISPATCH_PROPERTYGET, {}, fields.Out()), "Fields")) {
      std::vector<std::wstring> names;
      for (short i = 0; i < 3; ++i) {
        UniqueVariant f, n;
        // Item is asked for as method or property get, so that either kind of implementation
        // answers. A field that fails is skipped, which leaves the vector short and makes the
        // comparison below fail.
        if (SUCCEEDED(DispCall(V_DISPATCH(fields.Get()), L"Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                               {*UniqueVariant::I2(i).Get()}, f.Out())) &&
            SUCCEEDED(DispCall(V_DISPATCH(f.Get()), L"Name", DISPATCH_PROPERTYGET, {}, n.Out())))
          names.push_back(V_BSTR(n.Get()));
      }
      // The recordset gives the names as the query spells them, in lower case. The upper-case
      // column titles that the dialog tests expect are therefore made by the control.
      c.That(names == std::vector<std::wstring>{L"code", L"name", L"city"}, "field names code, name, city");
    }
    UniqueVariant count;
    if (c.Hr(DispCall(rs.Get(), L"RecordCount", DISPATCH_PROPERTYGET, {}, count.Out()), "RecordCount")) {
      // The provider chooses the integer type of the count, so it is converted in place before
      // V_I4 reads it.
      VariantChangeType(count.Get(), count.Get(), 0, VT_I4);
      c.Eq(V_I4(count.Get()), 0, "Wine's recordset has no rows");
    }
  }
}

// ------------------------------------------------------ international rows

// The pixels of one rectangle of the screen, 0xRRGGBB, line by line.
struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  // Pixels are stored row by row, so (x, y) is at y * w + x. There is no range check: x must be
  // below w and y below h.
  std::uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Copies from the screen itself, so whatever covers the rectangle is captured too. An empty
// rectangle or a failed bitmap gives a Shot without pixels, in which Glyphs finds nothing.
Shot Capture(const RECT& r) {
  Shot s;
  s.w = r.right - r.left;
  s.h = r.bottom - r.top;
  if (s.w <= 0 || s.h <= 0) return s;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.w;
  bi.bmiHeader.biHeight = -s.h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  win32::UniqueWindowDC screen(nullptr);
  // The memory context is declared before the bitmap, so the bitmap is deleted first. The inner
  // block ends its selection before that, as GDI does not delete a bitmap that is still selected.
  win32::UniqueMemoryDC mem(CreateCompatibleDC(screen.Get()));
  std::uint32_t* bits = nullptr;
  win32::UniqueBitmap bmp(
      CreateDIBSection(mem.Get(), &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0));
  if (!bmp || !bits) return Shot{};
  {
    win32::ScopedSelection selected(mem.Get(), bmp.Get());
    BitBlt(mem.Get(), 0, 0, s.w, s.h, screen.Get(), r.left, r.top, SRCCOPY);
    // GDI may batch its drawing. The bits of a DIB section may be read directly only after the
    // batch has been flushed.
    GdiFlush();
  }
  s.px.resize(static_cast<size_t>(s.w) * s.h);
  // Rows of 32-bit pixels need no padding, so the bits can be copied as one run. The top byte
  // carries no colour and is masked off, since leftovers in it would make equal colours differ.
  for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = bits[i] & 0xFFFFFF;
  return s;
}

// One drawn glyph (or a joined run of them): the ink of a run of columns
// that have ink, where ink is any pixel other than the row's background
// (its commonest colour).
struct Glyph {
  int w = 0;
  std::vector<bool> ink;  // column by column
  // Equal means the same width and the same ink in each pixel, including how high the glyph sits
  // in the row. The horizontal position does not count, because a glyph starts at its first column
  // with ink.
  bool operator==(const Glyph&) const = default;
};

// Cuts the picture at columns without ink. If columns 1, 2 and 4 of five have ink, the result is
// two glyphs, 2 and 1 columns wide. Letters that touch, as in joined Arabic, come out as one
// glyph.
std::vector<Glyph> Glyphs(const Shot& s) {
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t p : s.px) ++counts[p];
  std::uint32_t background = 0;
  int most = -1;
  // On a tie the lower colour value wins, because the map is ordered and the comparison is strict.
  // The result thus does not depend on the order of the pixels.
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, background = colour;
  auto inkAt = [&](int x, int y) { return s.At(x, y) != background; };
  auto columnHasInk = [&](int x) {
    for (int y = 0; y < s.h; ++y)
      if (inkAt(x, y)) return true;
    return false;
  };
  std::vector<Glyph> glyphs;
  for (int x = 0; x < s.w;) {
    if (!columnHasInk(x)) {
      ++x;
      continue;
    }
    Glyph g;
    // Appends whole columns, so ink grows by the picture's height for each one. Two glyphs can
    // thus be equal only if their pictures have the same height.
    for (; x < s.w && columnHasInk(x); ++x, ++g.w)
      for (int y = 0; y < s.h; ++y) g.ink.push_back(inkAt(x, y));
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

// Rows in scripts that the list's font (Arial) has no glyphs for are drawn
// through the fonts linked to it, as on Windows: each row is compared with
// a row of an unassigned character that no font has, which draws the
// missing-glyph box. A row that shows no ink, or any glyph equal to the box,
// was not drawn.
void TestInternationalRows(IDispatch* conn) {
  // The order must match that of the query, which sorts by k: texts and pictures are paired with
  // these entries by index. Entry 0 is the reference box that the others are compared with.
  const struct {
    const char* name;
    const wchar_t* text;
  } rows[] = {
      {"the box: an unassigned character, which no font has", L"\u0378"},
      {"Latin", L"Alpha"},
      {"Chinese, Japanese and Korean", L"\u4E2D\u6587 \u65E5\u672C\u8A9E \uD55C\uAD6D\uC5B4"},
      {"Arabic", L"\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
      {"Hebrew", L"\u05E2\u05D1\u05E8\u05D9\u05EA"},
      {"emoji of the first plane", L"\u2614\u2615\u2708\u2603"},
  };
  constexpr int kInset = 2;  // clear of the focus rectangle
  constexpr DWORD kPaintWaitMs = 300;
  const std::string prefix = "international rows: ";
  // The filter is tested against the common prefix and decides for the whole test, because the
  // cases below all use the pictures taken in one cycle.
  if (!Wanted(prefix)) return;
  std::vector<std::wstring> texts;
  std::vector<Shot> shots;
  {
    check::Case c(prefix + "the dialog shows every row");
    ComPtr<_PIK> p = NewPik(c);
    if (!p) return;
    p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
    Headers(p, {{L"Label", 3000}});
    SetSql(p, L"SELECT label FROM intl ORDER BY k");
    SetTitle(p, L"International");
    Seen seen;
    Cycle(
        p,
        [&](const Dialog& d) {
          // An item index of -1 applies the change to all rows. Without selection and focus mark
          // the rows are drawn on the plain background, so the first row, selected at the start,
          // can be compared with the others.
          LVITEMW none = {};
          none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
          SendMessageW(d.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
          // Repaints at once, children included, so that no highlight is left in the pictures. The
          // wait after it gives the screen, which Capture reads, time to show the result.
          RedrawWindow(d.list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
          Sleep(kPaintWaitMs);
          for (int row = 0; row < d.Rows(); ++row) {
            texts.push_back(d.Cell(row, 0));
            RECT r = {};
            r.left = LVIR_LABEL;
            SendMessageW(d.list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
            // A RECT is treated as two points here, and a null target means the screen. Capture
            // needs screen coordinates, while the list view answers in its own.
            MapWindowPoints(d.list, nullptr, reinterpret_cast<POINT*>(&r), 2);
            InflateRect(&r, -kInset, -kInset);
            shots.push_back(Capture(r));
          }
          d.Click(d.cancel);
        },
        seen);
    c.Eq(texts.size(), std::size(rows), "rows shown");
    for (size_t i = 0; i < texts.size() && i < std::size(rows); ++i)
      c.Eq(texts[i], std::wstring(rows[i].text), std::string("the text of ") + rows[i].name);
    c.That(!seen.timedOut, "the dialog ended");
  }
  // With a different number of rows the pictures could not be matched with their names, and
  // shots[0] might not exist. The failed count has already been reported above.
  if (shots.size() != std::size(rows)) return;
  // The glyphs of the reference row. If it has no ink this is empty and nothing could equal it,
  // which would let the drawing cases pass for the wrong reason; the case below reports that.
  const std::vector<Glyph> box = Glyphs(shots[0]);
  {
    check::Case c(prefix + "the missing-glyph box is drawn");
    c.That(!box.empty(), "no ink in the row of the missing character");
  }
  for (size_t i = 1; i < std::size(rows); ++i) {
    check::Case c(prefix + rows[i].name + " drawn, not as boxes");
    const std::vector<Glyph> glyphs = Glyphs(shots[i]);
    c.That(!glyphs.empty(), "no ink in the row");
    // Compares each glyph of the row with each glyph of the reference, so a single character drawn
    // as the box is enough to fail the row, even among others that are drawn properly.
    int boxes = 0;
    for (const Glyph& g : glyphs)
      for (const Glyph& b : box) boxes += g == b ? 1 : 0;
    c.Eq(boxes, 0, "glyphs equal to the box");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit codes: 2 for missing arguments, 1 when no connection object could be created, otherwise
  // whatever check::Failures returns.
  if (argc < 3) return 2;
  if (argc > 3) g_only = check::Narrow(argv[3]);
  g_dsn = argv[2];
  // Taken here because the dialogs run on this thread: the cases call ShowPik from it, and
  // Dialog::Focus asks about it from the driver thread.
  g_uiThread = GetCurrentThreadId();
  // Makes this a single-threaded apartment, as the control's window and message loop need. The
  // block below releases the connection before CoUninitialize is reached.
  CoInitialize(nullptr);
  {
    ComPtr<IDispatch> owned;
    {
      check::Case c("ADO connection on the ODBC data source");
      owned = OpenConnection(c);
    }
    if (!owned) return 1;
    IDispatch* conn = owned.Get();
    // Any first argument other than "wineado" runs the tests with rows. Some of the tests apply
    // the filter to each of their own cases; those with a single case, and the message box test,
    // are filtered here.
    if (std::wstring(argv[1]) == L"wineado") {
      TestWineAdo(conn);
    } else {
      TestPicks(conn);
      TestCancels(conn);
      TestHeaderSort(conn);
      TestInternationalRows(conn);
      if (Wanted("TestDialogItself")) TestDialogItself(conn);
      TestOutcomes(conn);
      if (Wanted("TestNoHeadersPick")) TestNoHeadersPick(conn);
      if (Wanted("TestTwoCyclesOneControl")) TestTwoCyclesOneControl(conn);
      if (Wanted("TestFullList")) TestFullList(conn);
      TestDataFailures(conn);
      if (Wanted("message box")) TestMessageBoxOwners(conn);
    }
  }
  CoUninitialize();
  return check::Failures();
}
