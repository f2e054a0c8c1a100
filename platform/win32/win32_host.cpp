#include "platform/win32/win32_host.h"

#include <commctrl.h>

#include <exception>
#include <mutex>
#include <vector>

#include "platform/win32/activation_context.h"
#include "platform/win32/application_name.h"
#include "platform/win32/form_window.h"
#include "platform/win32/module.h"

namespace win32 {

namespace {

// The first visible, enabled window of the thread but `skip`.
struct WindowSearch {
  HWND skip, found;
};
BOOL CALLBACK FindUsable(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  if (h == s->skip || !IsWindowVisible(h) || !IsWindowEnabled(h)) return TRUE;
  s->found = h;
  return FALSE;
}

// Disables each visible, enabled window of the thread but the modal one.
BOOL CALLBACK DisableOther(HWND h, LPARAM lp) {
  auto* w = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(lp);
  if (h != w->first && IsWindowVisible(h) && IsWindowEnabled(h)) {
    EnableWindow(h, FALSE);
    w->second->push_back(h);
  }
  return TRUE;
}

std::mutex g_hostsLock;
std::map<DWORD, std::weak_ptr<Host>> g_hosts;
int g_liveHosts = 0;

}  // namespace

// -------------------------------------------------------------------- Host

std::shared_ptr<Host> Host::ForThisThread() {
  DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> hold(g_hostsLock);
    if (auto existing = g_hosts[thread].lock()) return existing;
  }
  // Only this thread makes its own host, so nobody races for the entry.
  auto made = std::make_shared<Host>();
  std::lock_guard<std::mutex> hold(g_hostsLock);
  g_hosts[thread] = made;
  return made;
}

Host::Host() {
  // The window class lives while any host does: a library unloaded and
  // loaded again must not find a class whose procedure it no longer has.
  bool first;
  {
    std::lock_guard<std::mutex> hold(g_hostsLock);
    first = g_liveHosts++ == 0;
  }
  if (first) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    {
      ActivationContext ctx;
      InitCommonControlsEx(&icc);
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormWindow::Proc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
  }
  owner_.Reset(CreateWindowExW(0, kFormClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ThisModule(), nullptr));
}

Host::~Host() {
  forms_.Clear();
  owner_.Reset();
  std::lock_guard<std::mutex> hold(g_hostsLock);
  auto it = g_hosts.find(GetCurrentThreadId());
  if (it != g_hosts.end() && it->second.expired()) g_hosts.erase(it);
  if (--g_liveHosts == 0) UnregisterClassW(kFormClass, ThisModule());
}

void Host::MsgBox(const rt::Text& prompt, rt::Int16 style) {
  // Owned by the window the user works in, which it disables while it is up.
  MessageBoxW(MessageOwner(), Wide(prompt).c_str(), ApplicationName().c_str(), static_cast<UINT>(style));
}

HWND Host::MessageOwner() const {
  // The dialog while it is up, otherwise the application's active window;
  // an application that is not in front has none, so then its first
  // visible, enabled top-level window of this thread.
  if (HWND active = GetActiveWindow()) return active;
  WindowSearch search{owner_.Get(), nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindUsable, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

host::Form& Host::SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
  return forms_.Shared(key, make);
}

HWND Host::WindowOf(const host::Form& form) const {
  FormWindow* window = forms_.WindowOf(form);
  return window ? window->Hwnd() : nullptr;
}

void Host::Load(host::Form& form) {
  forms_.Load(form, [&] { return std::make_unique<FormWindow>(*this, form, owner_.Get()); });
}

void Host::Show(host::Form& form, rt::Int16 style) {
  if (!WindowOf(form)) Load(form);
  FormWindow* window = forms_.WindowOf(form);
  HWND hwnd = window->Hwnd();
  if (OwnerDataList* list = window->ListControl()) {
    list->Sync(false);
    list->SelectFirstRow();
    list->PrepareFirstPaint();
  }
  window->Centre();

  // A modal form disables the thread's other windows while it is up.
  std::vector<HWND> disabled;
  if (style == host::kModal) {
    std::pair<HWND, std::vector<HWND>*> walk(hwnd, &disabled);
    EnumThreadWindows(GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(&walk));
  }
  struct Restore {
    std::vector<HWND>& windows;
    ~Restore() {
      for (HWND h : windows)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    }
  } restore{disabled};

  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  if (HWND first = window->FirstTabStop()) SetFocus(first);
  form.Form_Activate();
  if (style != host::kModal) return;

  MSG msg;
  while (WindowOf(form) && IsWindowVisible(hwnd)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    FormWindow* shown = forms_.WindowOf(form);
    OwnerDataList* list = shown ? shown->ListControl() : nullptr;
    if (list && msg.hwnd == list->Hwnd() && msg.message == WM_KEYDOWN) {
      // The list's KeyDown event comes first, with the key and the shift
      // state; a handler that ends the dialog takes the key.
      rt::Int16 key = static_cast<rt::Int16>(msg.wParam);
      rt::Int16 shift =
          static_cast<rt::Int16>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                                 (GetKeyState(VK_MENU) < 0 ? 4 : 0));
      form.KeyDown(shown->listName_, key, shift);
      if (pending_) break;
      if (!WindowOf(form) || !IsWindowVisible(hwnd)) break;
    }
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (pending_) break;
  }
  if (pending_) {
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
}

void Host::Unload(host::Form& form) {
  forms_.Unload(form, [](std::unique_ptr<FormWindow> gone) {
    gone.reset();
    FormWindow::WakeModalLoop();
  });
}

}  // namespace win32
