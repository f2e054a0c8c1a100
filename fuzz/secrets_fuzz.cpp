// Passwords in connection texts, on any password and any way of writing
// it: libpq's key=value form (quoted with escapes, or bare), a URI's user
// information and its password= parameter (percent-encoded anyhow), and an
// ODBC attribute (braced or bare). A message that repeats the password, as
// decoded or as written, shows none of it once masked; the user name stays.
// The texts libpq reads are checked against libpq's own reading, so that
// a form the generator gets wrong is not taken for a finding. Any other
// bytes: no crash.
#include <fuzzer/FuzzedDataProvider.h>
#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/odbc/connection_string.h"
#include "platform/postgres/conninfo_secrets.h"

namespace {

constexpr std::size_t kMaxPassword = 32;
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kUser[] = "pik_reader";
// The ODBC masking looks for a password elsewhere in a message only from
// this length on: a shorter one would mask letters of every word.
constexpr std::size_t kShortestSearchedOdbcPassword = 3;

enum class Form { kQuoted, kBare, kUriUserInfo, kUriParameter, kMaxValue = kUriParameter };

std::string Quoted(const std::string& p) {
  std::string q = "'";
  for (char c : p) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

std::string Bare(const std::string& p) {
  std::string q;
  for (char c : p) {
    if (c == '\'' || c == '\\' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      q += '\\';
    q += c;
  }
  return q;
}

// Every byte that a URI part cannot hold is encoded, and some others when
// `more` says so: libpq decodes them all alike.
std::string Percent(const std::string& p, FuzzedDataProvider& in) {
  std::string q;
  for (char c : p) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~';
    if (plain && !in.ConsumeBool()) {
      q += c;
    } else {
      q += '%';
      q += kHex[b >> 4];
      q += kHex[b & 0xF];
    }
  }
  return q;
}

std::string LibpqPassword(const std::string& conninfo) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                       &PQconninfoFree);
  PQfreemem(error);
  if (!options) return {};
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
    if (std::string(o->keyword) == "password" && o->val != nullptr) return o->val;
  return {};
}

// Whether `masked` still shows `secret`, where the text around it could
// not have made it up: a password of mask characters, or one that the
// rest of the text holds anyway, proves nothing.
bool Shows(const std::string& masked, const std::string& secret, const std::string& rest) {
  if (secret.empty() || secret.find('*') != std::string::npos || rest.find(secret) != std::string::npos)
    return false;
  return masked.find(secret) != std::string::npos;
}

// Only the password is hidden: the user name alone is never a secret.
bool UserIsNoSecret(const std::vector<std::string>& secrets) {
  return std::find(secrets.begin(), secrets.end(), kUser) == secrets.end();
}

void Libpq(const std::string& password, Form form, FuzzedDataProvider& in) {
  std::string written;
  std::string conninfo;
  switch (form) {
    case Form::kQuoted: written = Quoted(password); break;
    case Form::kBare: written = Bare(password); break;
    case Form::kUriUserInfo:
    case Form::kUriParameter: written = Percent(password, in); break;
  }
  switch (form) {
    case Form::kQuoted:
    case Form::kBare:
      conninfo = std::string("host=db user=") + kUser + " password=" + written + " dbname=x";
      break;
    case Form::kUriUserInfo: conninfo = std::string("postgresql://") + kUser + ":" + written + "@db/x"; break;
    case Form::kUriParameter:
      conninfo = std::string("postgresql://") + kUser + "@db/x?sslmode=disable&password=" + written;
      break;
  }
  if (LibpqPassword(conninfo) != password) return;  // a form libpq reads otherwise
  std::string skeleton = conninfo;
  skeleton.erase(skeleton.find(written), written.size());
  skeleton += std::string("server at  says:  /  for user ") + kUser;
  const std::string message =
      "server at " + conninfo + " says: " + password + " / " + written + " for user " + kUser;
  const std::string masked = postgres::MaskSecrets(message, postgres::SecretsOf(conninfo));
  FUZZ_CHECK(!Shows(masked, password, skeleton));
  FUZZ_CHECK(!Shows(masked, written, skeleton));
  if (password != kUser) FUZZ_CHECK(UserIsNoSecret(postgres::SecretsOf(conninfo)));
}

void Odbc(const std::string& password, FuzzedDataProvider& in) {
  const std::string key = in.PickValueInArray({"PWD", "pwd", "Password", " PWD "});
  const std::string written = odbc::QuoteValue(password);
  const std::string conn = "DRIVER={X};UID=" + std::string(kUser) + ";" + key + "=" + written + ";DATABASE=db";
  // The quoted value reads back as it was.
  bool found = false;
  for (const odbc::Attribute& a : odbc::ParseConnectionString(conn))
    if (odbc::IsSecretKey(a.key)) found = a.value == password;
  FUZZ_CHECK(found);
  const std::string skeleton =
      "DRIVER={X};UID=" + std::string(kUser) + ";" + key + "=;DATABASE=db driver said:  and  for user " + kUser;
  const std::string message = "driver said: " + conn + " and " + password + " for user " + kUser;
  const std::string masked = odbc::MaskSecrets(message, odbc::SecretsOf(conn));
  if (password.size() >= kShortestSearchedOdbcPassword) FUZZ_CHECK(!Shows(masked, password, skeleton));
  if (password != kUser) FUZZ_CHECK(UserIsNoSecret(odbc::SecretsOf(conn)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto form = in.ConsumeEnum<Form>();
  const bool odbcRoute = in.ConsumeBool();
  std::string password = in.ConsumeRandomLengthString(kMaxPassword);
  if (password.find('\0') != std::string::npos) password.erase(password.find('\0'));
  if (odbcRoute) Odbc(password, in);
  else Libpq(password, form, in);

  // Any text: read and masked without a crash, and masked of its secrets.
  const std::string any = in.ConsumeRemainingBytesAsString();
  const std::vector<std::string> secrets = postgres::SecretsOf(any);
  const std::string masked = postgres::MaskSecrets(any, secrets);
  (void)postgres::MaskQuotedPieces(any);
  (void)odbc::MaskSecrets(any, odbc::SecretsOf(any));
  for (const std::string& s : secrets) FUZZ_CHECK(!Shows(masked, s, ""));
  return 0;
}
