// The inline region's key decoding, in-process: the terminal's answer to a
// query of the cursor's position among the keys typed around it, told
// apart from the modified F3 key it looks like.
#include <gtest/gtest.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using terminal::CursorPosition;
using terminal::Input;
using terminal::KeyDecoder;

// An input as the test names it: "a" for a character, "key N" for a key.
std::string Named(const Input& in) {
  switch (in.kind) {
    case Input::Kind::kChar: return std::string(1, static_cast<char>(in.code));
    case Input::Kind::kKey: return "key " + std::to_string(in.code);
    case Input::Kind::kMouse: return "mouse";
    case Input::Kind::kPaste:
    case Input::Kind::kSignal:
    case Input::Kind::kNone: break;
  }
  return "none";
}

std::string KeyNamed(int code) { return "key " + std::to_string(code); }

struct PositionCase {
  const char* name;
  bool awaiting;
  std::vector<std::string> pieces;  // as they are read, one after the other
  std::optional<CursorPosition> position;
  std::vector<std::string> inputs;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionAnswer : public ::testing::TestWithParam<PositionCase> {};

// As the screen reads: the answer looked for after each piece read, the
// inputs taken afterwards.
TEST_P(PositionAnswer, IsTakenOnlyWhileAwaitedAndKeepsTheKeysAroundIt) {
  const PositionCase& c = GetParam();
  KeyDecoder d;
  if (c.awaiting) d.AwaitPosition();
  std::optional<CursorPosition> position;
  for (const std::string& piece : c.pieces) {
    d.Feed(piece);
    if (std::optional<CursorPosition> p = d.TakePosition()) {
      EXPECT_FALSE(position.has_value()) << "a second answer";
      position = p;
    }
  }
  EXPECT_EQ(position, c.position);
  EXPECT_EQ(d.Awaiting(), c.awaiting && !c.position);
  std::vector<std::string> inputs;
  while (std::optional<Input> in = d.Next(true)) inputs.push_back(Named(*in));
  EXPECT_EQ(inputs, c.inputs);
  EXPECT_FALSE(d.Holding());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PositionAnswer,
    ::testing::Values(
        PositionCase{"AnswerWhileAwaited", true, {"\x1b[5;1R"}, CursorPosition{4, 0}, {}},
        // Shift+F3 and an answer of row 1, column 2 are the same bytes.
        PositionCase{"ShiftF3FormWhileAwaitedIsTheAnswer", true, {"\x1b[1;2R"}, CursorPosition{0, 1}, {}},
        PositionCase{"ShiftF3OtherwiseIsTheKey", false, {"\x1b[1;2R"}, std::nullopt, {KeyNamed(KEY_F(15))}},
        // No key has a first parameter other than 1: an answer come late.
        PositionCase{"LateAnswerIsDropped", false, {"\x1b[12;40R", "x"}, std::nullopt, {"x"}},
        PositionCase{"KeysTypedAroundTheAnswerKeepTheirOrder",
                     true,
                     {"a\x1bOB", "\x1b[3;7R", "b"},
                     CursorPosition{2, 6},
                     {"a", KeyNamed(KEY_DOWN), "b"}},
        PositionCase{"AnswerInPiecesAfterAKeyCutShort",
                     true,
                     {"\x1b", "[", "A\x1b[", "24", ";80", "R"},
                     CursorPosition{23, 79},
                     {KeyNamed(KEY_UP)}},
        // Left-out numbers are 1, as for any control sequence.
        PositionCase{"LeftOutNumbersAreOne", true, {"\x1b[;R"}, CursorPosition{0, 0}, {}},
        PositionCase{
            "OnlyTheFirstIsTheAnswer", true, {"\x1b[1;2R\x1b[1;2R"}, CursorPosition{0, 1}, {KeyNamed(KEY_F(15))}},
        // One number is the older form of a modified F3, never an answer.
        PositionCase{"OneNumberIsAKey", true, {"\x1b[2R"}, std::nullopt, {KeyNamed(KEY_F(15))}},
        PositionCase{"NoAnswerYet", true, {"q"}, std::nullopt, {"q"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The marks of a bracketed paste are keys of their own, the text between
// them characters as typed; other numbers of the same form are no key.
TEST(PasteMarks, AreKeysAroundThePastedCharacters) {
  KeyDecoder d;
  d.Feed("\x1b[200~a b\x1b[201~\x1b[202~c");
  std::vector<std::string> inputs;
  while (std::optional<Input> in = d.Next(true)) inputs.push_back(Named(*in));
  EXPECT_EQ(inputs, (std::vector<std::string>{KeyNamed(terminal::kKeyPasteStart), "a", " ", "b",
                                              KeyNamed(terminal::kKeyPasteEnd), "c"}));
}

}  // namespace
