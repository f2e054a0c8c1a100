// Under Wine: the time from ShowPik until the dialog has painted its list
// with the first of 32,768 rows, beside the headless pick cycle on the same
// data through the same ADO binding (the dialog replaced by the headless
// host's scripted user).
//
//   cycle_bench <dsn> [repetitions] [table, default big32768]
// Data: table big32768 (n, label) of the test database, read through ADO's
// Recordset class (in the test prefix: the ODBC test recordset).
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "control/pik.h"
#include "pik_h.h"
#include "platform/headless/headless.h"
#include "platform/win32/ado_data.h"

namespace {

using Clock = std::chrono::steady_clock;

std::wstring g_sql = L"SELECT n, label FROM big32768 ORDER BY n";

IDispatch* OpenConnection(const std::wstring& dsn) {
  CLSID clsid;
  IDispatch* conn = nullptr;
  if (FAILED(CLSIDFromProgID(L"ADODB.Connection", &clsid)) ||
      FAILED(
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&conn))))
    return nullptr;
  std::wstring cs = L"Data Source=" + dsn;
  for (const wchar_t* name : {L"ConnectionString", L"Open"}) {
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    conn->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
    VARIANT a;
    VariantInit(&a);
    V_VT(&a) = VT_BSTR;
    V_BSTR(&a) = SysAllocString(cs.c_str());
    DISPID put = DISPID_PROPERTYPUT;
    bool isPut = name[0] == L'C';
    DISPPARAMS dp = {&a, isPut ? &put : nullptr, 1, isPut ? 1u : 0u};
    HRESULT hr = conn->Invoke(id, IID_NULL, 0, isPut ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD, &dp, nullptr,
                              nullptr, nullptr);
    VariantClear(&a);
    if (FAILED(hr)) return nullptr;
  }
  return conn;
}

// The user of one dialog cycle, played on the user-interface thread itself
// by hooks, so that no second thread asks the window server about windows
// while the dialog is being built and shown: it notes when the list's first
// paint is done and then closes the dialog, and answers the overflow
// message of exactly 32,768 rows.
struct Watch {
  Clock::time_point paintedAt{};
  HWND closing = nullptr;  // the dialog, once its list has begun to paint
};
Watch g_watch;

bool IsClass(HWND h, const wchar_t* name) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  return lstrcmpiW(cls, name) == 0;
}

// Messages as the thread takes them from its queue: the list's paint, and
// after it the close posted here, which comes once the paint is done.
LRESULT CALLBACK OnGetMessage(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE) {
    if (!g_watch.closing && m->message == WM_PAINT && IsClass(m->hwnd, WC_LISTVIEWW) &&
        IsClass(GetParent(m->hwnd), L"PikFormWindow")) {
      g_watch.closing = GetParent(m->hwnd);
      PostMessageW(g_watch.closing, WM_CLOSE, 0, 0);
    } else if (g_watch.closing && m->message == WM_CLOSE && m->hwnd == g_watch.closing &&
               g_watch.paintedAt == Clock::time_point{}) {
      g_watch.paintedAt = Clock::now();
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK OnSentMessage(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code == HC_ACTION && m->message == WM_INITDIALOG && IsClass(m->hwnd, L"#32770"))
    PostMessageW(m->hwnd, WM_COMMAND, IDOK, 0);
  return CallNextHookEx(nullptr, code, wp, lp);
}

// One cycle with the real dialog: milliseconds from the ShowPik call until
// the list has painted its first rows.
double DialogCycle(IDispatch* conn) {
  CLSID clsid;
  _PIK* p = nullptr;
  CLSIDFromProgID(L"prjjPIK.PIK", &clsid);
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__PIK, reinterpret_cast<void**>(&p))))
    return -1;
  p->ActiveConnection(reinterpret_cast<_Connection*>(conn));
  for (short i = 0; i < 2; ++i) {
    BSTR h = SysAllocString(i ? L"Label" : L"N");
    short col = i, w = i ? 2000 : 900;
    p->AddHeader(&col, &h, &w);
    SysFreeString(h);
  }
  BSTR sql = SysAllocString(g_sql.c_str());
  p->put_PikSQL(sql);
  SysFreeString(sql);
  g_watch = {};
  HHOOK got = SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, nullptr, GetCurrentThreadId());
  HHOOK sent = SetWindowsHookExW(WH_CALLWNDPROC, OnSentMessage, nullptr, GetCurrentThreadId());
  auto start = Clock::now();
  VARIANT_BOOL r;
  p->ShowPik(&r);
  UnhookWindowsHookEx(got);
  UnhookWindowsHookEx(sent);
  p->Release();
  if (g_watch.paintedAt == Clock::time_point{}) return -1;  // the dialog never came
  return std::chrono::duration_cast<std::chrono::microseconds>(g_watch.paintedAt - start).count() / 1000.0;
}

// The same cycle with the headless host: load, fill from the same
// recordset, a scripted Esc.
double HeadlessCycle(IDispatch* conn) {
  win32::AdoDataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(win32::AdoConnectionFrom(conn));
  pik.AddHeader(0, u"N", 900);
  pik.AddHeader(1, u"Label", 2000);
  pik.PikSQL(rt::Text(g_sql.begin(), g_sql.end()));
  host.Script({headless::Action::Esc()});
  auto start = Clock::now();
  pik.ShowPik();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() / 1000.0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  int reps = argc > 2 ? _wtoi(argv[2]) : 5;
  if (argc > 3) g_sql = L"SELECT n, label FROM " + std::wstring(argv[3]) + L" ORDER BY n";
  CoInitialize(nullptr);
  IDispatch* conn = OpenConnection(argv[1]);
  if (!conn) {
    std::printf("no connection\n");
    return 1;
  }
  std::vector<double> dialog, headless;
  DialogCycle(conn);  // warm-up: first loads, class registration
  HeadlessCycle(conn);
  for (int i = 0; i < reps; ++i) {
    dialog.push_back(DialogCycle(conn));
    headless.push_back(HeadlessCycle(conn));
  }
  if (std::count_if(dialog.begin(), dialog.end(), [](double v) { return v < 0; })) {
    std::printf("the dialog was not shown: is the table there?\n");
    return 1;
  }
  // Each dialog cycle against the headless cycle right after it, which met
  // the same load of a shared machine.
  std::vector<double> ratios;
  for (size_t i = 0; i < dialog.size(); ++i)
    if (headless[i] > 0) ratios.push_back(dialog[i] / headless[i]);
  double d = Median(dialog), h = Median(headless);
  std::printf(
      "%ls, median of %d: ShowPik to the list painted %.1f ms; headless cycle %.1f ms; ratio %.2f; "
      "median of the ratios of each pair %.2f\n",
      argc > 3 ? argv[3] : L"big32768", reps, d, h, h > 0 ? d / h : 0.0, Median(ratios));
  conn->Release();
  CoUninitialize();
  return 0;
}
