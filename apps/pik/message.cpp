#include "apps/pik/message.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/terminal/cells.h"

namespace pik_app {

namespace {

using std::string_view;

// A remembered secret shorter than this is not searched for in free text.
constexpr std::size_t kMinSecretToSearch = 3;
constexpr string_view kSecretKeys[] = {"pwd", "password", "passwd", "sslpassword"};

std::mutex g_secretsMutex;
std::vector<std::string> g_secrets;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSecretKey(string_view key) {
  for (string_view k : kSecretKeys)
    if (key.size() == k.size() &&
        std::equal(key.begin(), key.end(), k.begin(), [](char a, char b) { return Lower(a) == b; }))
      return true;
  return false;
}

// A part of the text that is a secret as written, and the secret with its
// quoting undone.
struct Span {
  std::size_t begin, end;
  std::string value;
};

// Whether a libpq keyword ("name =") starts at `p`.
bool KeywordAt(string_view text, std::size_t p) {
  if (p >= text.size() || !(IsLetter(text[p]) || text[p] == '_')) return false;
  while (p < text.size() && IsWordChar(text[p])) ++p;
  while (p < text.size() && IsBlank(text[p])) ++p;
  return p < text.size() && text[p] == '=';
}

// The value that starts at `p`, just after a password key's '=' and its
// blanks. Quoted: {...} with }} for '}' (ODBC), '...' with backslash
// escapes (libpq), "..." with "" for '"'. Unquoted: where the rest of the
// line goes on as ODBC attributes, up to the next ';'; otherwise (libpq,
// or free text) up to a blank that is followed by the next keyword, or the
// line's end. An unclosed quote runs to the text's end. A value that
// cannot be told apart from what follows is masked with it: more is hidden
// rather than less.
Span ValueAt(string_view text, std::size_t p) {
  Span s{p, p, {}};
  if (p >= text.size()) return s;
  const char open = text[p];
  if (open == '{' || open == '"') {
    const char close = open == '{' ? '}' : '"';
    std::size_t q = p + 1;
    for (; q < text.size(); ++q) {
      if (text[q] != close) {
        s.value.push_back(text[q]);
        continue;
      }
      if (q + 1 < text.size() && text[q + 1] == close) {
        s.value.push_back(close);
        ++q;
        continue;
      }
      ++q;
      break;
    }
    s.end = std::min(q, text.size());
    return s;
  }
  if (open == '\'') {
    std::size_t q = p + 1;
    for (; q < text.size() && text[q] != '\''; ++q) {
      if (text[q] == '\\' && q + 1 < text.size()) ++q;
      s.value.push_back(text[q]);
    }
    s.end = std::min(q + 1, text.size());
    return s;
  }
  std::size_t lineEnd = text.find_first_of("\r\n", p);
  if (lineEnd == string_view::npos) lineEnd = text.size();
  const std::size_t semicolon = text.substr(0, lineEnd).find(';', p);
  std::size_t q = p;
  if (semicolon != string_view::npos) {
    q = semicolon;
  } else {
    for (q = p; q < lineEnd; ++q) {
      if (!IsBlank(text[q])) continue;
      std::size_t k = q;
      while (k < lineEnd && IsBlank(text[k])) ++k;
      if (KeywordAt(text, k)) break;
    }
  }
  // Blanks before what follows are not the secret's.
  std::size_t end = q;
  while (end > p && IsBlank(text[end - 1])) --end;
  s.end = end;
  s.value = std::string(text.substr(p, end - p));
  return s;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi = 0, lo = 0;
    if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The passwords of URIs: scheme://user:PASSWORD@host. The user
// information ends at the last '@' before a blank, a quote or the line's
// end, since a password may hold an '@' or a '/' of its own.
void UriSecrets(string_view text, std::vector<Span>& spans) {
  for (std::size_t at = text.find("://"); at != string_view::npos; at = text.find("://", at + 1)) {
    std::size_t k = at;
    while (k > 0 && (IsWordChar(text[k - 1]) || text[k - 1] == '+' || text[k - 1] == '-' || text[k - 1] == '.'))
      --k;
    if (k == at || !IsLetter(text[k])) continue;
    const std::size_t begin = at + 3;
    std::size_t stop = begin;
    while (stop < text.size() && !IsSpace(text[stop]) && text[stop] != '"' && text[stop] != '\'') ++stop;
    const string_view authority = text.substr(begin, stop - begin);
    const std::size_t userEnd = authority.rfind('@');
    if (userEnd == string_view::npos) continue;
    const std::size_t colon = authority.substr(0, userEnd).find(':');
    if (colon == string_view::npos) continue;
    const string_view written = authority.substr(colon + 1, userEnd - colon - 1);
    spans.push_back({begin + colon + 1, begin + userEnd, PercentDecoded(written)});
  }
}

// Every secret written in `text`, in order, none inside another.
std::vector<Span> SecretSpans(string_view text) {
  std::vector<Span> spans;
  for (std::size_t eq = text.find('='); eq != string_view::npos; eq = text.find('=', eq + 1)) {
    std::size_t keyEnd = eq;
    while (keyEnd > 0 && IsBlank(text[keyEnd - 1])) --keyEnd;
    std::size_t keyBegin = keyEnd;
    while (keyBegin > 0 && IsWordChar(text[keyBegin - 1])) --keyBegin;
    if (!IsSecretKey(text.substr(keyBegin, keyEnd - keyBegin))) continue;
    std::size_t p = eq + 1;
    while (p < text.size() && IsBlank(text[p])) ++p;
    Span s = ValueAt(text, p);
    if (s.end > s.begin) spans.push_back(std::move(s));
  }
  UriSecrets(text, spans);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (Span& s : spans) {
    if (!merged.empty() && s.begin < merged.back().end) {
      merged.back().end = std::max(merged.back().end, s.end);
      continue;
    }
    merged.push_back(std::move(s));
  }
  return merged;
}

std::string Masked(string_view text) {
  std::string out;
  std::size_t pos = 0;
  for (const Span& s : SecretSpans(text)) {
    out.append(text.substr(pos, s.begin - pos));
    out.append(kMask);
    pos = s.end;
  }
  out.append(text.substr(pos));
  std::lock_guard<std::mutex> lock(g_secretsMutex);
  for (const std::string& secret : g_secrets) {
    if (secret.size() < kMinSecretToSearch) continue;
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + sizeof kMask - 1))
      out.replace(at, secret.size(), kMask);
  }
  return out;
}

// The length of the well-formed UTF-8 sequence at `p`, or 0.
std::size_t Utf8Length(string_view s, std::size_t p) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(p);
  std::size_t n = 0;
  char32_t cp = 0, min = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (p + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(p + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(p + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

char32_t CodePoint(string_view s, std::size_t p, std::size_t n) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (n == 1) return b(p);
  char32_t cp = b(p) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(p + i) & 0x3F);
  return cp;
}

bool IsLineBreak(char32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }
bool IsEscaped(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || terminal::IsInvisibleFormat(cp);
}

void AppendHex(std::string& out, string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
}

std::string OneLine(string_view s) {
  std::string out;
  bool pendingBreak = false;
  for (std::size_t p = 0; p < s.size();) {
    const std::size_t n = Utf8Length(s, p);
    if (n == 0) {
      if (pendingBreak && !out.empty()) out.push_back(' ');
      pendingBreak = false;
      AppendHex(out, s.substr(p, 1));
      ++p;
      continue;
    }
    const char32_t cp = CodePoint(s, p, n);
    if (IsLineBreak(cp)) {
      // The blanks around a line break go with it.
      while (!out.empty() && out.back() == ' ') out.pop_back();
      pendingBreak = true;
    } else if (cp == ' ' || cp == '\t') {
      if (!pendingBreak) out.push_back(' ');
    } else {
      if (pendingBreak && !out.empty()) out.push_back(' ');
      pendingBreak = false;
      if (IsEscaped(cp)) AppendHex(out, s.substr(p, n));
      else out.append(s.substr(p, n));
    }
    p += n;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string Printable(string_view text) { return OneLine(Masked(text)); }

void Say(string_view text, string_view ownTail) {
  const std::string line = "pik: " + Printable(text) + std::string(ownTail) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::vector<std::string> SecretsIn(string_view connectionText) {
  std::vector<std::string> out;
  for (const Span& s : SecretSpans(connectionText)) {
    out.emplace_back(connectionText.substr(s.begin, s.end - s.begin));
    if (s.value != out.back()) out.push_back(s.value);
  }
  return out;
}

void Remember(const std::vector<std::string>& secrets) {
  std::lock_guard<std::mutex> lock(g_secretsMutex);
  for (const std::string& s : secrets)
    if (!s.empty() && std::find(g_secrets.begin(), g_secrets.end(), s) == g_secrets.end()) g_secrets.push_back(s);
  // The longest first, so that a secret inside another is not masked
  // piecemeal and the rest shown.
  std::sort(g_secrets.begin(), g_secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

}  // namespace pik_app
