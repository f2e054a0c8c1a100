/*
 * Turns libpq's failures into Error objects whose description is a single line, normally the
 * SQLSTATE, a colon and the message. ResultError takes the state from the failed result, while
 * ConnectError uses one fixed state and masks its words. Both pass the message through OneLine
 * first.
 */
#include "platform/postgres/pg_error.h"

#include <libpq-fe.h>

#include "platform/postgres/conninfo_secrets.h"

namespace postgres {

namespace {
constexpr char kNoWords[] = "libpq gave no message";
}

Error::Error(std::int32_t number, const std::string& description, std::string sqlState)
    : rt::Error(number, rt::FromUtf8(description)), sqlState_(std::move(sqlState)) {}

// A run of blanks is only remembered, then written ahead of the next other character, so leading
// and trailing runs vanish: " a\n\tb " gives "a b".
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

Error ResultError(const PGresult* result, const PGconn* conn) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string words;
  if (primary != nullptr && *primary != '\0') {
    words = OneLine(primary);
  } else {
    // libpq's own failure (the connection gone, no memory): its message,
    // without the severity it starts with.
    const char* m = result ? PQresultErrorMessage(result) : nullptr;
    if (m == nullptr || *m == '\0') m = conn ? PQerrorMessage(conn) : nullptr;
    words = OneLine(m && *m ? m : kNoWords);
  }
  // Without a SQLSTATE in the result, 08006 is used only if the connection is down; otherwise the
  // state stays empty and the description is the words alone, with no colon.
  std::string st =
      state && *state ? state : (conn && PQstatus(conn) == CONNECTION_BAD ? kStateConnectionLost : "");
  return Error(kErrServer, st.empty() ? words : st + ": " + words, st);
}

Error ConnectError(const PGconn* conn, const std::vector<std::string>& secrets, bool unreadable) {
  const char* m = conn ? PQerrorMessage(conn) : nullptr;
  std::string words = OneLine(m && *m ? m : "libpq could not start a connection");
  if (unreadable) words = MaskQuotedPieces(words);
  words = MaskSecrets(words, secrets);
  return Error(kErrConnection, std::string(kStateCannotConnect) + ": " + words, kStateCannotConnect);
}

void RaiseOwn(std::int32_t number, const std::string& text) { throw Error(number, text, ""); }

}  // namespace postgres
