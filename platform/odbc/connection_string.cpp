#include "platform/odbc/connection_string.h"

#include <algorithm>
#include <cctype>

namespace odbc {

namespace {

constexpr std::string_view kMask = "***";
// A secret shorter than this is not searched for in free text: it would
// blot out ordinary words of the message. Attribute values are always masked.
constexpr std::size_t kMinSecretToSearch = 3;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads one value from `pos` (just after '='): braced or up to the next ';'.
// Sets `end` to where the attribute ends (the ';' or the text's end) and
// `valueBegin`/`valueEnd` to the value as written.
std::string ReadValue(std::string_view text, std::size_t pos, std::size_t& end, std::size_t& valueBegin,
                      std::size_t& valueEnd) {
  std::size_t p = pos;
  while (p < text.size() && text[p] == ' ') ++p;
  std::string value;
  if (p < text.size() && text[p] == '{') {
    valueBegin = p;
    ++p;
    for (; p < text.size(); ++p) {
      if (text[p] == '}') {
        if (p + 1 < text.size() && text[p + 1] == '}') {
          value.push_back('}');
          ++p;
          continue;
        }
        ++p;
        break;
      }
      value.push_back(text[p]);
    }
    valueEnd = p;
    end = text.find(';', p);
    if (end == std::string_view::npos) end = text.size();
    return value;
  }
  valueBegin = pos;
  end = text.find(';', pos);
  if (end == std::string_view::npos) end = text.size();
  valueEnd = end;
  return std::string(TrimBlanks(text.substr(pos, end - pos)));
}

}  // namespace

std::vector<Attribute> ParseConnectionString(std::string_view text) {
  std::vector<Attribute> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t semi = text.find(';', pos), eq = text.find('=', pos);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      std::size_t end = semi == std::string_view::npos ? text.size() : semi;
      std::string_view key = TrimBlanks(text.substr(pos, end - pos));
      if (!key.empty()) out.push_back({std::string(key), {}});
      pos = end + 1;
      continue;
    }
    std::size_t end, vb, ve;
    std::string value = ReadValue(text, eq + 1, end, vb, ve);
    out.push_back({std::string(TrimBlanks(text.substr(pos, eq - pos))), std::move(value)});
    pos = end + 1;
  }
  return out;
}

std::string QuoteValue(std::string_view value) {
  // Braces only where they are needed: not every driver reads them.
  const bool plain = !value.empty() && value.find_first_of(";{}") == std::string_view::npos &&
                     !std::isspace(static_cast<unsigned char>(value.front())) &&
                     !std::isspace(static_cast<unsigned char>(value.back()));
  if (plain) return std::string(value);
  std::string s = "{";
  for (char c : value) {
    s.push_back(c);
    if (c == '}') s.push_back('}');
  }
  s.push_back('}');
  return s;
}

std::string DsnConnectionString(std::string_view dsn) { return "DSN=" + QuoteValue(dsn); }

bool IsSecretKey(std::string_view key) {
  key = TrimBlanks(key);
  return EqualsNoCase(key, "PWD") || EqualsNoCase(key, "PASSWORD");
}

std::vector<std::string> SecretsOf(std::string_view connectionString) {
  std::vector<std::string> out;
  for (const Attribute& a : ParseConnectionString(connectionString))
    if (IsSecretKey(a.key) && !a.value.empty()) out.push_back(a.value);
  return out;
}

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  // First every PWD=... / PASSWORD=... written in the text, wherever it is.
  std::string s;
  s.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) break;
    // The key is the run of letters right before '='.
    std::size_t k = eq;
    while (k > pos && std::isalpha(static_cast<unsigned char>(text[k - 1]))) --k;
    if (IsSecretKey(text.substr(k, eq - k))) {
      std::size_t end, vb, ve;
      ReadValue(text, eq + 1, end, vb, ve);
      s.append(text.substr(pos, vb - pos));
      s.append(kMask);
      pos = ve;
    } else {
      s.append(text.substr(pos, eq + 1 - pos));
      pos = eq + 1;
    }
  }
  s.append(text.substr(std::min(pos, text.size())));
  // Then the secrets themselves, wherever else they appear.
  for (const std::string& secret : secrets) {
    if (secret.size() < kMinSecretToSearch) continue;
    for (std::size_t at = s.find(secret); at != std::string::npos; at = s.find(secret, at + kMask.size()))
      s.replace(at, secret.size(), kMask);
  }
  return s;
}

}  // namespace odbc
