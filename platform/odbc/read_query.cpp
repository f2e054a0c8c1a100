#include "platform/odbc/read_query.h"

#include <sqlext.h>

#include <algorithm>

#include "platform/common/sql_text.h"
#include "platform/odbc/diagnostics.h"
#include "platform/odbc/odbc_data.h"

namespace odbc {

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw Error(kErrArguments, rt::FromUtf8(why), ""); }

constexpr char kQuestionMark[] =
    "the query holds a ? outside quotes: name parameters :NAME and give their values instead";

}  // namespace

ReadTransaction::Rollback::~Rollback() {
  // Also after a failure: whatever the statement did is undone, and the
  // next one starts a transaction of its own.
  if (dbc != nullptr) (void)SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

ReadTransaction::ReadTransaction(Connection& c) {
  if (!c.RollsBack()) return;
  rollback_.dbc = c.Handle();
  const char16_t* guard = c.TransactionGuard();
  if (guard == nullptr) return;
  StmtHandle stmt;
  Check(stmt.Allocate(c.Handle()), SQL_HANDLE_DBC, c.Handle(), c.TextsOf());
  std::u16string text = guard;  // the driver manager wants a writable buffer
  const SQLRETURN rc = SQLExecDirectW(stmt.Get(), reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
  // A warning too: PostgreSQL only warns when SET TRANSACTION comes
  // outside a transaction, and the statement would then run read-write.
  if (rc != SQL_SUCCESS) {
    const Error e =
        DiagnosticError(SQL_HANDLE_STMT, stmt.Get(), rc == SQL_SUCCESS_WITH_INFO ? SQL_ERROR : rc, c.TextsOf());
    throw Error(kErrDriver, u"The transaction could not be made read-only: " + e.Description(), e.SqlState());
  }
}

PreparedQuery::PreparedQuery(Connection& c, const rt::Text& sql,
                             const std::vector<std::pair<std::string, std::string>>& parameters)
    : c_(c) {
  if (sql.find(u'\0') != rt::Text::npos) RaiseOwn(kErrArguments, u"The query holds a null character.");
  const std::string text = rt::ToUtf8(sql);
  // Before the driver sees it: one statement, as its server reads it, and
  // no marker but the named ones.
  const platform::SqlServers servers = platform::ServersOfDbms(c.DbmsName());
  if (std::string why = platform::SingleStatementError(text, servers); !why.empty()) Refuse(why);
  if (platform::ScanSql(text, servers).questionMark) Refuse(kQuestionMark);
  platform::BindResult bound =
      platform::BindNamedParameters(text, platform::Placeholder::kQuestion, servers, parameters);
  if (!bound.error.empty()) Refuse(bound.error);

  const Texts texts = c.TextsOf();
  Check(stmt_.Allocate(c.Handle()), SQL_HANDLE_DBC, c.Handle(), texts);
  SQLRETURN rc;
  // Passed as terminated text: the driver manager, converting it for a
  // driver without wide functions, takes a given length for bytes.
  if (texts == Texts::kWide) {
    rt::Text wide = rt::FromUtf8(bound.query.text);
    rc = SQLPrepareW(stmt_.Get(), reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
  } else {
    rc = SQLPrepare(stmt_.Get(), reinterpret_cast<SQLCHAR*>(bound.query.text.data()), SQL_NTS);
  }
  Check(rc, SQL_HANDLE_STMT, stmt_.Get(), texts);

  // Every value as text, of the kind the driver hands texts back in; the
  // server gives it the type its place asks for. Sized before binding:
  // the driver keeps the addresses.
  std::vector<std::string>& values = bound.query.values;
  const bool utf8 = c.ReadsUtf8();
  lengths_.assign(values.size(), 0);
  if (utf8) narrow_ = std::move(values);
  else
    for (const std::string& v : values) wide_.push_back(rt::FromUtf8(v));
  for (std::size_t i = 0; i < lengths_.size(); ++i) {
    void* data = utf8 ? static_cast<void*>(narrow_[i].data()) : static_cast<void*>(wide_[i].data());
    const std::size_t chars = utf8 ? narrow_[i].size() : wide_[i].size();
    lengths_[i] = static_cast<SQLLEN>(utf8 ? chars : chars * sizeof(char16_t));
    Check(SQLBindParameter(stmt_.Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                           utf8 ? SQL_C_CHAR : SQL_C_WCHAR, utf8 ? SQL_VARCHAR : SQL_WVARCHAR,
                           std::max<SQLULEN>(chars, 1), 0, data, lengths_[i], &lengths_[i]),
          SQL_HANDLE_STMT, stmt_.Get(), texts);
  }
}

SQLSMALLINT PreparedQuery::ColumnCount() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(stmt_.Get(), &count), SQL_HANDLE_STMT, stmt_.Get(), c_.TextsOf());
  return count;
}

SQLRETURN PreparedQuery::Execute() { return SQLExecute(stmt_.Get()); }

}  // namespace odbc
