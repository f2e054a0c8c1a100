/*
 * Turns a decoded key into its name and checks names by the same limits, so IsKeyName accepts just
 * the spellings that KeyName can return.
 */
#include "platform/terminal/key_names.h"

#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which reads it to declare its wide-character functions.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace terminal {

namespace {

constexpr std::string_view kCtrl = "ctrl-", kAlt = "alt-";
constexpr int kFirstCtrl = 0x01, kLastCtrl = 0x1a;  // Ctrl+A .. Ctrl+Z
constexpr int kFunctionKeys = 12;
// Control characters that are keys of their own on a terminal.
bool IsOtherKey(int c) { return c == '\b' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string KeyName(const Input& in) {
  // Code 0x03 gives 'a' + 3 - 1, "ctrl-c"; Tab (9) falls through to the empty name.
  if (in.kind == Input::Kind::kChar && !in.alt && in.code >= kFirstCtrl && in.code <= kLastCtrl &&
      !IsOtherKey(in.code))
    return std::string(kCtrl) + static_cast<char>('a' + in.code - kFirstCtrl);
  if (in.kind == Input::Kind::kChar && in.alt &&
      ((in.code >= 'a' && in.code <= 'z') || (in.code >= '0' && in.code <= '9')))
    return std::string(kAlt) + static_cast<char>(in.code);
  if (in.kind == Input::Kind::kKey)
    for (int n = 1; n <= kFunctionKeys; ++n)
      if (in.code == KEY_F(n)) return "f" + std::to_string(n);
  return {};
}

bool IsKeyName(std::string_view name) {
  if (name.size() == kCtrl.size() + 1 && name.substr(0, kCtrl.size()) == kCtrl) {
    const char c = name.back();
    // "ctrl-i" maps back to 9, Tab, and is refused, as are h, j and m.
    return c >= 'a' && c <= 'z' && !IsOtherKey(c - 'a' + kFirstCtrl);
  }
  if (name.size() == kAlt.size() + 1 && name.substr(0, kAlt.size()) == kAlt) {
    const char c = name.back();
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
  // Two digits at most, so n cannot overflow.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    // A leading zero is refused: "f05" would never equal KeyName's "f5".
    return name[1] != '0' && n >= 1 && n <= kFunctionKeys;
  }
  return false;
}

}  // namespace terminal
