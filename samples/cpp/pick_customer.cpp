// Picks a customer with the PIK control, early-bound through the shipped
// header (include\pik_h.h and include\pik_i.c), and prints the chosen row;
// then shows how a query without rows ends. The same steps as the script
// samples, with the same output.
//
//   pick_customer.exe ["<ADO connection string>"]
//
// Build with MinGW-w64 (use x86_64-w64-mingw32- for the 64-bit control):
//   i686-w64-mingw32-gcc -c -I<PIK>\include <PIK>\include\pik_i.c -o pik_i.o
//   i686-w64-mingw32-g++ -std=c++17 -municode -I<PIK>\include pick_customer.cpp pik_i.o
//       -lole32 -loleaut32 -luuid -o pick_customer.exe
// or with Visual C++:  cl /EHsc /I<PIK>\include pick_customer.cpp <PIK>\include\pik_i.c ole32.lib oleaut32.lib
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <utility>

#include "pik_h.h"

namespace {

// An interface pointer, released when it goes.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  void** Out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// A BSTR, freed when it goes.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* s) : b_(SysAllocString(s)) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return b_; }
  BSTR* Out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  std::wstring Text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

// COM for this thread, as an apartment: PIK lives in the caller's one.
struct Apartment {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~Apartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

struct Failed {
  const char* what;
  HRESULT hr;
};

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Failed{what, hr};
}

const wchar_t* YesNo(VARIANT_BOOL b) { return b ? L"True" : L"False"; }

void Print(const std::wstring& line) {
  std::string out(line.size() * 4 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &out[0],
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
}

// ADO through its dispatch interface: the sample needs no ADO header.
void CallByName(IDispatch* object, const wchar_t* name, WORD kind, VARIANT* args, UINT count) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  Check(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
  // A property put names its one argument as the value put.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args, nullptr, count, 0};
  if (kind == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  Check(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, nullptr, nullptr, nullptr), "ADO call");
}

std::wstring Column(_PIK* pik, short column) {
  Bstr text;
  Check(pik->SelectedText(&column, text.Out()), "SelectedText");
  return text.Text();
}

void AddHeader(_PIK* pik, short column, const wchar_t* title, short width) {
  Bstr header(title);
  BSTR h = header.Get();
  Check(pik->AddHeader(&column, &h, &width), "AddHeader");
}

void Run(const wchar_t* connection) {
  // The application's own connection: PIK opens none.
  CLSID adoClsid;
  Check(CLSIDFromProgID(L"ADODB.Connection", &adoClsid), "ADODB.Connection");
  Com<IDispatch> conn;
  Check(CoCreateInstance(adoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, conn.Out()),
        "create the connection");
  Bstr connStr(connection);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = connStr.Get();  // still owned by connStr
  CallByName(conn.Get(), L"ConnectionString", DISPATCH_PROPERTYPUT, &arg, 1);
  CallByName(conn.Get(), L"Open", DISPATCH_METHOD, &arg, 1);

  Com<_PIK> pik;
  Check(CoCreateInstance(CLSID_PIK, nullptr, CLSCTX_INPROC_SERVER, IID__PIK, pik.Out()), "create PIK");
  Check(pik->ActiveConnection(reinterpret_cast<_Connection*>(conn.Get())), "ActiveConnection");
  Bstr title(L"Pick a customer");
  Check(pik->put_PikTitle(title.Get()), "PikTitle");
  Bstr all(L"SELECT code, name, city FROM customers ORDER BY code");
  Check(pik->put_PikSQL(all.Get()), "PikSQL");
  Check(pik->put_PikHeight(6000), "PikHeight");
  Check(pik->put_PikWidth(12000), "PikWidth");  // above the upper bound: kept at 10000
  short height = 0, width = 0;
  Check(pik->get_PikHeight(&height), "PikHeight");
  Check(pik->get_PikWidth(&width), "PikWidth");
  Print(L"Size: " + std::to_wstring(height) + L" x " + std::to_wstring(width));

  // Column headers and widths in twips, one per field. Without any, PIK
  // says so and shows the fields in columns of no width.
  AddHeader(pik.Get(), 0, L"Code", 900);
  AddHeader(pik.Get(), 1, L"Name", 2400);
  AddHeader(pik.Get(), 2, L"City", 2000);

  VARIANT_BOOL result = VARIANT_FALSE, cancel = VARIANT_FALSE, empty = VARIANT_FALSE;
  Check(pik->ShowPik(&result), "ShowPik");
  Check(pik->get_Cancel(&cancel), "Cancel");
  Check(pik->get_EmptyList(&empty), "EmptyList");
  if (cancel) {
    // A cancel, and also a query that failed (it showed its own message).
    Print(std::wstring(L"Nothing chosen: ShowPik ") + YesNo(result) + L", EmptyList " + YesNo(empty));
  } else {
    Print(L"Chosen: " + Column(pik.Get(), 0) + L" | " + Column(pik.Get(), 1) + L" | " + Column(pik.Get(), 2));
  }

  // A query without rows shows no dialog: ShowPik is True, Cancel and
  // EmptyList are True.
  Bstr none(L"SELECT code, name, city FROM customers WHERE code = 'none'");
  Check(pik->put_PikSQL(none.Get()), "PikSQL");
  Check(pik->ShowPik(&result), "ShowPik");
  Check(pik->get_Cancel(&cancel), "Cancel");
  Check(pik->get_EmptyList(&empty), "EmptyList");
  Print(std::wstring(L"No rows: ShowPik ") + YesNo(result) + L", Cancel " + YesNo(cancel) + L", EmptyList " +
        YesNo(empty));

  CallByName(conn.Get(), L"Close", DISPATCH_METHOD, nullptr, 0);
  Print(L"Done");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Apartment com;
  if (FAILED(com.hr)) return 1;
  try {
    Run(argc > 1 ? argv[1] : L"Data Source=pik");
    return 0;
  } catch (const Failed& f) {
    std::fprintf(stderr, "pick_customer: %s failed (0x%08lx)\n", f.what, static_cast<unsigned long>(f.hr));
    return 1;
  }
}
