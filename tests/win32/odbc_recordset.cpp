// Test only: an in-process COM server registered in the test prefix under
// ADO's Recordset class id, because Wine's own ADO opens queries but hands
// back no rows. It implements, through IDispatch alone, the part of an ADO
// recordset that the list filling uses, over ODBC (Wine's odbc32, unixODBC
// and the SQLite driver), with the client-side cursor semantics: every row
// is read at Open, RecordCount is exact, MoveFirst is allowed.
//
// The connection handed to Open is the application's real ADO connection;
// its ConnectionString names the data source.
//
// For the tests of failures that a real provider cannot be made to show on
// demand, two exports: OdbcTestFault sets one fault for the objects made
// from then on, OdbcTestLiveObjects counts the objects not yet released.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace {

// Counted by the Dispatch constructor and destructor, so it covers Recordset, Fields and Field
// objects but not the class factory. Atomic, so that objects made or released on different threads
// keep the count right.
std::atomic<long> g_objects{0};

// The fault that the test asked for; kNone by default.
enum class Fault { kNone, kFieldWithoutValue, kFieldsWithoutItem, kValueAtRow, kMoveNextAtRow, kFetchAtRow };
// The two name faults are read in the constructors of Field and Fields and stay with that object
// for its life. The row faults are read at each Value, MoveNext or fetch, so they act on
// recordsets that exist already.
Fault g_fault = Fault::kNone;
// For kFetchAtRow this is compared with the number of rows read so far: 2 lets rows 0 and 1
// through and fails before the third.
long g_faultRow = 0;  // 0-based row of the row faults

// ADO's error numbers for what this subset can meet.
constexpr HRESULT kWrongArguments = 0x800A0BB9;  // 3001
// The low 16 bits hold ADO's own number: 0x0BCD is 3021.
constexpr HRESULT kBofEof = 0x800A0BCD;          // 3021
constexpr HRESULT kItemNotFound = 0x800A0CC1;    // 3265
constexpr HRESULT kClosed = 0x800A0E78;          // 3704
// The general E_FAIL value, so the text alone tells these failures apart.
constexpr HRESULT kProviderError = 0x80004005;

// Open and DataSource throw this, and the kOpen case of Recordset::Invoke catches it, because a
// C++ exception must not cross a COM call. Other members hand it straight to Raise.
struct Failure {
  HRESULT code;
  std::wstring text;
};

// Turns a failure into the form IDispatch clients expect: the details go into EXCEPINFO and the
// return value only says that there are some. With a null `ex` the code and text are lost and
// DISP_E_EXCEPTION is all the caller gets.
HRESULT Raise(const Failure& f, EXCEPINFO* ex) {
  if (ex) {
    *ex = {};
    // wCode stays 0 from the reset above; a client takes the error from one of the two fields,
    // never both. The strings below belong to the caller, who frees them.
    ex->scode = f.code;
    ex->bstrSource = SysAllocString(L"ADODB.Recordset");
    ex->bstrDescription = SysAllocString(f.text.c_str());
  }
  return DISP_E_EXCEPTION;
}

// Reads only the first diagnostic record of the handle. It must run before the handle is freed; in
// Open that holds, since the thrown object is built before the Handles destructor runs.
std::wstring OdbcMessage(SQLSMALLINT type, SQLHANDLE h) {
  SQLWCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRecW(type, h, 1, state, &native, text, 1024, &len)))
    return std::wstring(reinterpret_cast<wchar_t*>(text), len);
  return L"ODBC call failed";
}

// Base of the three dispatch objects: names to ids.
class Dispatch : public win32::ComObject<win32::Interface<IDispatch, IID_IDispatch>> {
 public:
  struct Name {
    const wchar_t* name;
    DISPID id;
  };
  explicit Dispatch(std::vector<Name> names) : names_(std::move(names)) { ++g_objects; }
  ~Dispatch() override { --g_objects; }

  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks each name up without regard to case, so "recordcount" on a Recordset gives 4. The loop
  // goes on after an unknown name, so every id is filled in even when the answer is
  // DISP_E_UNKNOWNNAME. A name left out of the table by a fault fails here, not in Invoke.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const Name& n : names_)
        if (lstrcmpiW(n.name, names[i]) == 0) ids[i] = n.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

 private:
  std::vector<Name> names_;
};

// IDispatch passes arguments last to first; this gives them in call order. With two arguments,
// Arg(p, 0) is rgvarg[1]. `i` must be below cArgs, because the unsigned subtraction would wrap.
const VARIANT& Arg(DISPPARAMS* p, UINT i) { return p->rgvarg[p->cArgs - 1 - i]; }

// The rows of an open result, shared by the recordset and its fields.
struct Result {
  // In result order; the same index finds the column's cell in each row.
  std::vector<std::wstring> names;
  // An empty optional is SQL NULL, which differs from a cell holding an empty string.
  std::vector<std::vector<std::optional<std::wstring>>> rows;
  long current = 0;  // == rows.size(): EOF
  // Set as the last part of a successful Open and cleared by Close. Fields and Field objects share
  // this Result, so they see a Close at once.
  bool open = false;
};

// Holds a column, not a value: Value is looked up in the current row at each call, so one Field
// kept by the client follows MoveNext.
class Field : public Dispatch {
 public:
  Field(std::shared_ptr<Result> r, size_t column)
      : Dispatch(g_fault == Fault::kFieldWithoutValue ? std::vector<Name>{{L"Name", 1}}
                                                      : std::vector<Name>{{L"Value", 0}, {L"Name", 1}}),
        r_(std::move(r)),
        column_(column) {}
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* ex, UINT*) override {
    VARIANT v;
    VariantInit(&v);
    // Name needs neither an open result nor a current row, so it is answered before those checks.
    if (id == 1) {
      V_VT(&v) = VT_BSTR;
      V_BSTR(&v) = SysAllocString(r_->names[column_].c_str());
    } else if (id == 0) {
      if (!r_->open) return Raise({kClosed, L"Operation is not allowed when the object is closed."}, ex);
      // With 3 rows, `current` 0 to 2 can be read and 3 is EOF. An empty result fails here from
      // the start.
      if (r_->current < 0 || static_cast<size_t>(r_->current) >= r_->rows.size())
        return Raise({kBofEof, L"Either BOF or EOF is True, or the current record has been deleted."}, ex);
      if (g_fault == Fault::kValueAtRow && r_->current == g_faultRow)
        return Raise({kProviderError, L"The provider lost the row."}, ex);
      const auto& cell = r_->rows[r_->current][column_];
      if (cell) {
        // Every value that is not NULL goes out as a string, whatever the column's type, because
        // Open fetches all cells as text.
        V_VT(&v) = VT_BSTR;
        // The length is passed on, so a zero character inside the text does not cut it short.
        V_BSTR(&v) = SysAllocStringLen(cell->data(), static_cast<UINT>(cell->size()));
      } else {
        V_VT(&v) = VT_NULL;
      }
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    // The caller takes over the string with the copied variant; if it wants no result, the string
    // must be freed here.
    if (result) *result = v;
    else VariantClear(&v);
    return S_OK;
  }

 private:
  std::shared_ptr<Result> r_;
  size_t column_;
};

// The collection itself has no state beyond the shared Result. Item makes a new Field at each
// call, so two calls for the same column give different objects.
class Fields : public Dispatch {
 public:
  explicit Fields(std::shared_ptr<Result> r)
      : Dispatch(g_fault == Fault::kFieldsWithoutItem ? std::vector<Name>{{L"Count", 1}}
                                                      : std::vector<Name>{{L"Item", 0}, {L"Count", 1}}),
        r_(std::move(r)) {}
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO* ex,
                      UINT*) override {
    if (!r_->open) return Raise({kClosed, L"Operation is not allowed when the object is closed."}, ex);
    if (id == 1) {
      if (result) {
        V_VT(result) = VT_I4;
        V_I4(result) = static_cast<LONG>(r_->names.size());
      }
      return S_OK;
    }
    if (id != 0) return DISP_E_MEMBERNOTFOUND;
    if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT index;
    VariantInit(&index);
    // Columns are found by number only. A string such as "2" converts and works; a column name
    // does not and ends in kWrongArguments.
    if (FAILED(VariantChangeType(&index, const_cast<VARIANT*>(&Arg(p, 0)), 0, VT_I4)))
      return Raise(
          {kWrongArguments,
           L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."},
          ex);
    LONG i = V_I4(&index);
    // Ordinals count from 0: with 3 columns, 0 to 2 are valid.
    if (i < 0 || static_cast<size_t>(i) >= r_->names.size())
      return Raise({kItemNotFound,
                    L"Item cannot be found in the collection corresponding to the requested name or ordinal."},
                   ex);
    if (result) {
      V_VT(result) = VT_DISPATCH;
      // No AddRef: the reference that the new object starts with goes to the caller.
      V_DISPATCH(result) = new Field(r_, static_cast<size_t>(i));
    }
    return S_OK;
  }

 private:
  std::shared_ptr<Result> r_;
};

// These ids run from 1 to 9 and mean something only to Recordset; Fields and Field have their own
// 0 and 1.
enum : DISPID { kCursorLocation = 1, kOpen, kFields, kRecordCount, kMoveFirst, kMoveNext, kClose, kEOF, kState };

// Starts with an empty, closed Result, so `r_` is never null and the members can test `open`
// without another check. Apart from CursorLocation, Open and State, its members raise kClosed
// until an Open has brought a result set.
class Recordset : public Dispatch {
 public:
  Recordset()
      : Dispatch({{L"CursorLocation", kCursorLocation},
                  {L"Open", kOpen},
                  {L"Fields", kFields},
                  {L"RecordCount", kRecordCount},
                  {L"MoveFirst", kMoveFirst},
                  {L"MoveNext", kMoveNext},
                  {L"Close", kClose},
                  {L"EOF", kEOF},
                  {L"State", kState}}),
        r_(std::make_shared<Result>()) {}

  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* ex,
                      UINT*) override {
    const Failure closed{kClosed, L"Operation is not allowed when the object is closed."};
    auto i4 = [&](LONG v) {
      if (result) {
        V_VT(result) = VT_I4;
        V_I4(result) = v;
      }
    };
    switch (id) {
      case kCursorLocation:
        if (flags & DISPATCH_PROPERTYPUT) {
          VARIANT v;
          VariantInit(&v);
          if (FAILED(VariantChangeType(&v, const_cast<VARIANT*>(&Arg(p, 0)), 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
          // Only kept to be read back; Open reads all rows whatever the value.
          cursorLocation_ = V_I4(&v);
        } else {
          i4(cursorLocation_);
        }
        return S_OK;
      // When Open throws, `r_` has not been replaced, so an earlier result stays as it was.
      case kOpen: try { Open(p);
        } catch (const Failure& f) {
          return Raise(f, ex);
        }
        return S_OK;
      case kFields:
        if (!r_->open) return Raise(closed, ex);
        if (result) {
          V_VT(result) = VT_DISPATCH;
          V_DISPATCH(result) = new Fields(r_);
        }
        return S_OK;
      case kRecordCount:
        if (!r_->open) return Raise(closed, ex);
        i4(static_cast<LONG>(r_->rows.size()));
        return S_OK;
      case kMoveFirst:
        if (!r_->open) return Raise(closed, ex);
        // On an empty result, row 0 is already EOF, so this succeeds and EOF stays true.
        r_->current = 0;
        return S_OK;
      case kMoveNext:
        if (!r_->open) return Raise(closed, ex);
        // Stepping off the last row is allowed, stepping on from EOF is not: with 3 rows, 2
        // becomes 3, and the next call raises kBofEof.
        if (static_cast<size_t>(r_->current) >= r_->rows.size())
          return Raise({kBofEof, L"Either BOF or EOF is True, or the current record has been deleted."}, ex);
        // Tested before the step, so `current` stays on the row and a repeated call fails again.
        if (g_fault == Fault::kMoveNextAtRow && r_->current == g_faultRow)
          return Raise({kProviderError, L"The provider lost its cursor."}, ex);
        ++r_->current;
        return S_OK;
      case kEOF:
        if (!r_->open) return Raise(closed, ex);
        if (result) {
          V_VT(result) = VT_BOOL;
          V_BOOL(result) = static_cast<size_t>(r_->current) >= r_->rows.size() ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
      case kClose:
        if (!r_->open) return Raise(closed, ex);
        // The rows stay in memory until the last object sharing the Result is gone; the flag alone
        // makes them unreachable. A second Close raises kClosed.
        r_->open = false;
        return S_OK;
      case kState: i4(r_->open ? 1 : 0); return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // The data source named by the connection's "Data Source=" part.
  static std::wstring DataSource(IDispatch* conn) {
    // Reads a property as a late-bound client does, name to id to value, so it needs nothing of
    // the connection but IDispatch. A failure of either call becomes kWrongArguments.
    auto get = [&](const wchar_t* name, VARIANT& out) {
      DISPID id;
      LPOLESTR n = const_cast<LPOLESTR>(name);
      DISPPARAMS none = {};
      if (FAILED(conn->GetIDsOfNames(IID_NULL, &n, 1, 0, &id)) ||
          FAILED(conn->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr)))
        throw Failure{kWrongArguments, L"The connection cannot be used to perform this operation."};
    };
    VARIANT state, text;
    VariantInit(&state);
    VariantInit(&text);
    get(L"State", state);
    VariantChangeType(&state, &state, 0, VT_I4);
    // State is checked first, so a closed connection is reported as such even if its string names
    // a data source.
    if (V_I4(&state) != 1) throw Failure{kClosed, L"Operation is not allowed when the object is closed."};
    get(L"ConnectionString", text);
    VariantChangeType(&text, &text, 0, VT_BSTR);
    std::wstring s = V_BSTR(&text) ? V_BSTR(&text) : L"";
    VariantClear(&text);
    // The lowered copy serves only the search; the name is cut from `s`, which keeps its case.
    // Lowering works in place, so positions agree in both.
    std::wstring lower = s;
    CharLowerW(lower.data());
    size_t at = lower.find(L"data source=");
    if (at == std::wstring::npos) throw Failure{kProviderError, L"No data source in the connection string."};
    // 12 is the length of "data source=". In "Provider=X;Data Source=Shop;Y=1" it is found at 11,
    // the name starts at 23, and the next line ends it at the semicolon. Without a semicolon, find
    // gives npos and the whole rest is taken.
    std::wstring dsn = s.substr(at + 12);
    return dsn.substr(0, dsn.find(L';'));
  }

  // Runs the query on an ODBC connection of its own, opened and closed within this call, and reads
  // everything into a new Result. That one replaces `r_` only at the end, so a failure at any step
  // leaves the recordset untouched. Arguments after the first two are ignored.
  void Open(DISPPARAMS* p) {
    if (p->cArgs < 2)
      throw Failure{
          kWrongArguments,
          L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."};
    VARIANT source;
    VariantInit(&source);
    if (FAILED(VariantChangeType(&source, const_cast<VARIANT*>(&Arg(p, 0)), 0, VT_BSTR)))
      throw Failure{
          kWrongArguments,
          L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."};
    std::wstring sql = V_BSTR(&source) ? V_BSTR(&source) : L"";
    VariantClear(&source);
    const VARIANT& c = Arg(p, 1);
    // Script clients may pass the object by value or by reference. The pointer is borrowed for the
    // call, so no reference is taken. Anything else, a connection string included, is refused.
    IDispatch* conn = V_VT(&c) == VT_DISPATCH                ? V_DISPATCH(&c)
                      : V_VT(&c) == (VT_BYREF | VT_DISPATCH) ? *V_DISPATCHREF(&c)
                                                             : nullptr;
    if (!conn)
      throw Failure{
          kWrongArguments,
          L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."};
    std::wstring dsn = DataSource(conn);

    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    // Frees the handles on each way out, thrown failures included. It refers to the variables
    // above, so it sees handles allocated after it was set up. The order matters: statement,
    // disconnect, connection, environment, as ODBC frees no parent before its children.
    struct Handles {
      SQLHENV& env;
      SQLHDBC& dbc;
      SQLHSTMT& stmt;
      ~Handles() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
          SQLDisconnect(dbc);
          SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
      }
    } handles{env, dbc, stmt};
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // Must come before the connection handle is allocated; ODBC refuses that on an environment
    // without a version.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::wstring cs = L"DSN=" + dsn + L";";
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    // NOPROMPT makes an incomplete data source fail instead of opening a dialog that would hold up
    // the test.
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(cs.data()), SQL_NTS, out, 1024,
                                         &outLen, SQL_DRIVER_NOPROMPT)))
      throw Failure{kProviderError, OdbcMessage(SQL_HANDLE_DBC, dbc)};
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), SQL_NTS)))
      throw Failure{kProviderError, OdbcMessage(SQL_HANDLE_STMT, stmt)};
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    auto result = std::make_shared<Result>();
    if (cols == 0) {  // a command without a result set leaves the recordset closed
      // The previous result is dropped here too: State then reads 0 and the fields raise kClosed.
      r_ = result;
      return;
    }
    // ODBC counts columns from 1, the vectors from 0, hence the `i - 1` further down.
    for (SQLSMALLINT i = 1; i <= cols; ++i) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT len = 0, type, digits, nullable;
      SQLULEN size;
      SQLDescribeColW(stmt, i, name, 256, &len, &type, &size, &digits, &nullable);
      result->names.emplace_back(reinterpret_cast<wchar_t*>(name), len);
    }
    for (;;) {
      // Tested before each fetch, including the one that would report the end: with 3 rows, fault
      // row 3 still fires and 4 does not.
      if (g_fault == Fault::kFetchAtRow && static_cast<long>(result->rows.size()) == g_faultRow)
        throw Failure{kProviderError, L"The provider failed while fetching."};
      SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) throw Failure{kProviderError, OdbcMessage(SQL_HANDLE_STMT, stmt)};
      // All cells start as NULL; only those with a value are filled in.
      std::vector<std::optional<std::wstring>> row(cols);
      for (SQLSMALLINT i = 1; i <= cols; ++i) {
        std::wstring value;
        wchar_t buf[512];
        SQLLEN ind = 0;
        bool isNull = false;
        // Long values arrive in pieces. The buffer takes 511 characters and a terminator, and
        // `ind` gives the bytes left before the call. For 600 characters, the first call reports
        // 1200 and yields 511, the second reports 178 and yields the last 89.
        for (;;) {
          rc = SQLGetData(stmt, i, SQL_C_WCHAR, buf, sizeof buf, &ind);
          if (rc == SQL_NO_DATA) break;
          if (!SQL_SUCCEEDED(rc)) throw Failure{kProviderError, OdbcMessage(SQL_HANDLE_STMT, stmt)};
          if (ind == SQL_NULL_DATA) {
            isNull = true;
            break;
          }
          // 1024 bytes of text count as too long, since the terminator needs room as well; the
          // terminator is not appended.
          size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
                           ? sizeof buf / sizeof(wchar_t) - 1
                           : static_cast<size_t>(ind) / sizeof(wchar_t);
          value.append(buf, got);
          // Plain success means the last piece; a cut one comes back as SQL_SUCCESS_WITH_INFO and
          // the loop asks for more.
          if (rc == SQL_SUCCESS) break;
        }
        if (!isNull) row[i - 1] = std::move(value);
      }
      result->rows.push_back(std::move(row));
    }
    result->open = true;
    result->current = 0;
    // Fields and Field objects from an earlier Open keep the old Result and do not see the new
    // rows.
    r_ = result;
  }

  LONG cursorLocation_ = 2;
  std::shared_ptr<Result> r_;
};

// One for the module: its own first reference keeps it alive however
// clients count.
class Factory final : public win32::ComObject<win32::Interface<IClassFactory, IID_IClassFactory>> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // `rs` holds the first reference and QueryInterface adds the client's. If the interface is not
    // supported, leaving the function destroys the object.
    win32::ComPtr<Recordset> rs = win32::Adopt(new Recordset());
    return rs->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;
const CLSID kRecordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (clsid != kRecordset) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

// `what`: "none", "field without Value", "fields without Item", "value at
// row", "move next at row", "fetch at row"; `row` for the row faults.
// Answers FALSE for a name it does not know.
extern "C" BOOL STDAPICALLTYPE OdbcTestFault(const wchar_t* what, LONG row) {
  static const struct {
    const wchar_t* name;
    Fault fault;
  } kFaults[] = {{L"none", Fault::kNone},
                 {L"field without Value", Fault::kFieldWithoutValue},
                 {L"fields without Item", Fault::kFieldsWithoutItem},
                 {L"value at row", Fault::kValueAtRow},
                 {L"move next at row", Fault::kMoveNextAtRow},
                 {L"fetch at row", Fault::kFetchAtRow}};
  // Names must match exactly, case included. An unknown one leaves the fault set before in force.
  for (const auto& f : kFaults)
    if (lstrcmpW(f.name, what) == 0) {
      g_fault = f.fault;
      g_faultRow = row;
      return TRUE;
    }
  return FALSE;
}

// Back at 0 once a client has released every recordset, collection and field, so a test can find a
// leaked reference.
extern "C" LONG STDAPICALLTYPE OdbcTestLiveObjects() { return g_objects; }
