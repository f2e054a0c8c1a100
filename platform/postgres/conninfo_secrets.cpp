/*
 * Finds the passwords in a libpq connection text and blanks them out of other texts. SecretsOf
 * gathers candidates from overlapping readings (the URI's parts, a plain search for the keyword,
 * libpq's own parser), so a text that one of them cannot read may still give up its password to
 * another. Its list, longest first, is what MaskSecrets expects; MaskQuotedPieces needs no list
 * and goes by libpq's keywords alone. The functions share no state but the keyword set, which is
 * built once.
 */
#include "platform/postgres/conninfo_secrets.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

namespace postgres {

namespace {

constexpr char kMask[] = "***";
constexpr std::string_view kPasswordKey = "password";
constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};
constexpr int kHexBase = 16;

// The cast matters: isspace is undefined for a negative char, which a UTF-8 byte can be.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void Add(std::vector<std::string>& out, std::string s) {
  if (!s.empty()) out.push_back(std::move(s));
}

// A key=value value from `at`: 'quoted' with \ escapes, or up to a blank.
std::string ReadValue(std::string_view text, std::size_t& at) {
  // On return `at` stands just past the value, closing quote included, so that SecretsOf can also
  // cut out its raw spelling.
  std::string v;
  if (at < text.size() && text[at] == '\'') {
    for (++at; at < text.size() && text[at] != '\''; ++at) {
      // A backslash that ends the text has nothing to escape and is kept as itself.
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      v += text[at];
    }
    if (at < text.size()) ++at;
  } else {
    for (; at < text.size() && !IsBlank(text[at]); ++at) {
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      v += text[at];
    }
  }
  return v;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A % without two hex digits after it stays as written: "p%40s" gives "p@s", "5%" stays "5%".
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * kHexBase + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void UriSecrets(std::string_view text, std::size_t prefix, std::vector<std::string>& out) {
  const std::string_view rest = text.substr(prefix);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  // The last @ splits off the host and the first colon ends the user name, so "u:a:b@c@host" gives
  // the password "a:b@c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    // user:password; the user name is no secret.
    const std::string_view userInfo = authority.substr(0, at);
    if (const std::size_t colon = userInfo.find(':'); colon != std::string_view::npos) {
      Add(out, std::string(userInfo.substr(colon + 1)));
      // Both spellings are kept, since a message may show either one; for a password without
      // escapes they are equal.
      Add(out, PercentDecoded(userInfo.substr(colon + 1)));
    }
  }
  // password=... among the query parameters
  const std::size_t q = rest.find('?');
  if (q == std::string_view::npos) return;
  std::string_view query = rest.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = std::min(query.find('&'), query.size());
    const std::string_view item = query.substr(0, amp);
    const std::size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == kPasswordKey) {
      Add(out, std::string(item.substr(eq + 1)));
      Add(out, PercentDecoded(item.substr(eq + 1)));
    }
    // The last item has no & after it, so amp + 1 would pass the end; remove_prefix must not go
    // beyond the size.
    query.remove_prefix(std::min(amp + 1, query.size()));
  }
}

}  // namespace

std::vector<std::string> SecretsOf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  for (std::string_view p : kUriPrefixes)
    if (text.substr(start, p.size()) == p) UriSecrets(text, start + p.size(), out);
  // password = value, wherever it stands (also inside a URI's text, and in
  // a text that does not read through).
  for (std::size_t at = text.find(kPasswordKey); at != std::string_view::npos;
       at = text.find(kPasswordKey, at + 1)) {
    std::size_t i = at + kPasswordKey.size();
    while (i < text.size() && IsBlank(text[i])) ++i;
    // The word without a = after it is no setting; the search goes on one character further.
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t valueStart = i;
    Add(out, ReadValue(text, i));
    // For 'a\'b' the line above adds a'b, and this one the raw text with its quotes and backslash.
    Add(out, std::string(text.substr(valueStart, i - valueStart)));  // as written
  }
  // libpq's own reading, where it reads through.
  char* error = nullptr;
  // The parser returns null for a text it rejects, and its error text is freed unread; the
  // candidates found above still stand.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(std::string(text).c_str(), &error), &PQconninfoFree);
  PQfreemem(error);
  if (options)
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
      if (o->val != nullptr && kPasswordKey == o->keyword) Add(out, o->val);
  // Longest first, because a secret may contain another: with "abc" masked before "abcdef", the
  // "def" would stay visible.
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string s(text);
  for (const std::string& secret : secrets) {
    // An empty string is found at every position, so the loop below would go on inserting masks.
    if (secret.empty()) continue;
    // The search resumes after the three characters of the mask; otherwise a secret such as "*"
    // would be found again in its own replacement, without end.
    for (std::size_t at = s.find(secret); at != std::string::npos; at = s.find(secret, at + sizeof kMask - 1))
      s.replace(at, secret.size(), kMask);
  }
  return s;
}

std::string MaskQuotedPieces(std::string_view text) {
  // Filled on the first call. If libpq returns no defaults the set stays empty, and every quoted
  // piece is masked. The transparent std::less<> lets a string_view be looked up without a copy.
  static const std::set<std::string, std::less<>> keywords = [] {
    std::set<std::string, std::less<>> k;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(), &PQconninfoFree);
    if (defaults)
      for (const PQconninfoOption* o = defaults.get(); o->keyword != nullptr; ++o) k.insert(o->keyword);
    return k;
  }();
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('"', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view piece = text.substr(open + 1, close - open - 1);
    // Copies up to and including the opening quote, so that only the piece between the quotes
    // changes: "host" stays, "xyz" becomes "***".
    out.append(text.substr(pos, open + 1 - pos));
    out.append(keywords.count(piece) ? std::string(piece) : std::string(kMask));
    out += '"';
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

}  // namespace postgres
