/*
 * Turns the diagnostic records kept on an ODBC handle into one exception. Check lets a successful
 * return code through and otherwise throws what DiagnosticError builds, while RaiseOwn throws an
 * error with a given text and no SQLSTATE. The records describe the last call on the handle, so
 * they must be read before another call is made on it.
 */
#include "platform/odbc/diagnostics.h"

#include <sqlext.h>

#include <algorithm>

#include "platform/odbc/connection_string.h"
#include "platform/odbc/driver_notes.h"

namespace odbc {

namespace {
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

constexpr SQLSMALLINT kStateChars = 5;
constexpr SQLSMALLINT kMessageChars = 2048;  // longer messages are cut by the driver manager
constexpr SQLSMALLINT kMaxRecords = 8;       // more records than this add nothing a person reads
}  // namespace

Error DiagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, Texts texts,
                      const std::vector<std::string>& secrets) {
  std::string message, firstState;
  std::int32_t firstNative = 0;
  if (handle != SQL_NULL_HANDLE) {
    for (SQLSMALLINT i = 1; i <= kMaxRecords; ++i) {
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      std::string st, said;
      if (texts == Texts::kWide) {
        char16_t state[kStateChars + 1] = {};
        char16_t text[kMessageChars] = {};
        SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, reinterpret_cast<SQLWCHAR*>(state), &native,
                                     reinterpret_cast<SQLWCHAR*>(text), kMessageChars, &length);
        if (!SQL_SUCCEEDED(r)) break;
        // The reported length is that of the whole message even when it was cut: 5000 becomes
        // 2047, what the buffer holds before its terminator.
        length = std::clamp<SQLSMALLINT>(length, 0, kMessageChars - 1);
        st = rt::ToUtf8(rt::Text(state, kStateChars));
        said = rt::ToUtf8(rt::Text(text, static_cast<std::size_t>(length)));
      } else {
        SQLCHAR state[kStateChars + 1] = {};
        SQLCHAR text[kMessageChars] = {};
        SQLRETURN r = SQLGetDiagRec(handleType, handle, i, state, &native, text, kMessageChars, &length);
        if (!SQL_SUCCEEDED(r)) break;
        length = std::clamp<SQLSMALLINT>(length, 0, kMessageChars - 1);
        st.assign(reinterpret_cast<const char*>(state), kStateChars);
        said.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
      }
      // A driver's note that says nothing goes, unless it is all there is.
      if (std::string meaningful = WithoutMeaninglessNotes(said); !meaningful.empty())
        said = std::move(meaningful);
      else if (i > 1) continue;
      // A later record holding only such notes was skipped above; the first is kept, so its state
      // and code still reach the error.
      if (i == 1) {
        firstState = st;
        firstNative = native;
      }
      if (!message.empty()) message += "; ";
      message += '[';
      message += st;
      message += "] ";
      message += said;
    }
  }
  // Each record kept adds at least its bracketed state, so this is empty only for a null handle or
  // when no record could be read.
  if (message.empty()) {
    message = rc == SQL_INVALID_HANDLE ? "The ODBC call was given an invalid handle."
                                       : "The ODBC call failed and the driver said nothing about it.";
  }
  // A native code of 0 would give the error no number, so kErrDriver replaces it.
  return Error(firstNative != 0 ? firstNative : kErrDriver, rt::FromUtf8(MaskSecrets(message, secrets)),
               firstState);
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, Texts texts,
           const std::vector<std::string>& secrets) {
  // SQL_SUCCESS_WITH_INFO passes but SQL_NO_DATA throws, so a caller that expects it tests for it
  // first.
  if (!SQL_SUCCEEDED(rc)) throw DiagnosticError(handleType, handle, rc, texts, secrets);
}

void RaiseOwn(std::int32_t number, const char16_t* text) { throw Error(number, text, ""); }

}  // namespace odbc
