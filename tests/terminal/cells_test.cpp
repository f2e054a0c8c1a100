// Twips to cells, UTF-8 decoding for the screen, and texts cut to cells.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/terminal/cells.h"
#include "platform/terminal/list_view.h"

namespace {

using terminal::kMaxCells;

class Cells : public ::testing::Test {
 protected:
  // Widths of characters beyond ASCII come from the locale.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

struct TwipsCase {
  float twips;
  int columns, rows;
};

TEST_F(Cells, LengthsBecomeWholeCellsWithinBounds) {
  const float inf = std::numeric_limits<float>::infinity();
  const TwipsCase cases[] = {
      {7000, 58, 29},
      {120, 1, 0},
      {240, 2, 1},
      {119.9f, 0, 0},
      {0, 0, 0},
      {-5, 0, 0},
      {-inf, 0, 0},
      {std::nanf(""), 0, 0},
      // Far beyond any terminal: the most cells there are, never a wrapped int.
      {3e38f, kMaxCells, kMaxCells},
      {inf, kMaxCells, kMaxCells},
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(terminal::ColumnsOf(c.twips), c.columns) << c.twips;
    EXPECT_EQ(terminal::RowsOf(c.twips), c.rows) << c.twips;
  }
  EXPECT_EQ(terminal::ColumnCells(1), 1);
  EXPECT_EQ(terminal::ColumnCells(0), 0);
  // Sizes given in cells come back as those cells.
  for (int n : {1, 20, 58, 200}) {
    EXPECT_EQ(terminal::ColumnsOf(terminal::TwipsForColumns(n)), n);
    EXPECT_EQ(terminal::RowsOf(terminal::TwipsForRows(n)), n);
  }
}

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::u32string cps;
};

TEST_F(Cells, MalformedBytesBecomeReplacementsAsTheRuntimeReadsThem) {
  const char32_t R = 0xFFFD;
  const DecodeCase cases[] = {
      {"overlong slash", "\xC0\xAF", {R, R}},
      {"overlong in three bytes", "\xE0\x80\xAF", {R, R, R}},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
      // A lone surrogate kept in a list's generalized form is one unit:
      // one replacement, as the runtime reads it.
      {"encoded surrogate", "\xED\xA0\x80", {R}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"cut short at the end", "a\xE2\x82", {U'a', R, R}},
      {"a lone continuation byte", "\x80z", {R, U'z'}},
      {"valid", "a\xE2\x82\xAC\xF0\x9F\x98\x80", {U'a', 0x20AC, 0x1F600}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(terminal::CodePointsUtf8(c.utf8), c.cps) << c.name;
    // The same as the runtime's own reading of the stored text.
    EXPECT_EQ(terminal::CodePoints(rt::FromWtf8(c.utf8)), c.cps) << c.name;
  }
}

struct FitCase {
  const char* text;
  int cells;
  const wchar_t* fitted;
};

TEST_F(Cells, CutTextsEndInAnEllipsis) {
  const FitCase cases[] = {
      {"abcdef", 4, L"abc…"},
      {"abcd", 4, L"abcd"},
      {"ab", 1, L"…"},
      {"ab", 0, L""},
      // A wide character that would leave no cell for the mark goes too.
      {"日本語", 4, L"日… "},
      {"日本", 4, L"日本"},
      // A combining mark stays with its letter, and takes no cell.
      {"e\xCC\x81"
       "e\xCC\x81",
       2, L"e\u0301e\u0301"},
      {"e\xCC\x81"
       "e\xCC\x81"
       "x",
       2, L"e\u0301…"},
      // Control characters show as '?', and so do bidirectional controls
      // and invisible format characters; the joiners stay.
      {"a\tb", 3, L"a?b"},
      {"a\u202Eb\u2066c\u2069", 6, L"a?b?c?"},
      {"a\u200Bb\uFEFF\u061C\U000E0041", 6, L"a?b???"},
      {"a\u200Db\u200Cc", 3, L"a\u200Db\u200Cc"},
  };
  for (const FitCase& c : cases) EXPECT_EQ(terminal::FitUtf8(c.text, c.cells, true, true), c.fitted) << c.text;
  // A long text is cut without being read whole.
  EXPECT_EQ(terminal::FitUtf8(std::string(100000, 'x'), 5, true, true), L"xxxx…");
  // Without the ellipsis, as before: cut bare.
  EXPECT_EQ(terminal::FitUtf8("abcdef", 4, true, false), L"abcd");
}

TEST_F(Cells, SlicesCutWideCharactersIntoBlanks) {
  const terminal::Glyphs g = terminal::FitGlyphs(U"日本x", 10, false);
  EXPECT_EQ(terminal::ToWide(terminal::SliceGlyphs(g, 1, 10)), L" 本x");
  EXPECT_EQ(terminal::ToWide(terminal::SliceGlyphs(g, 2, 10)), L"本x");
  EXPECT_EQ(terminal::ToWide(terminal::SliceGlyphs(g, 0, 3)), L"日 ");
  EXPECT_EQ(terminal::GlyphsWidth(terminal::SliceGlyphs(g, 0, 3)), 3);
}

// The in-place search of the source's filter finds what a search of the
// folded copy finds, whatever the text holds.
TEST(FoldedHolds, FindsWhatTheFoldedTextHolds) {
  std::setlocale(LC_ALL, "C.UTF-8");
  const struct {
    std::string text, word;
    bool holds;
  } cases[] = {
      {"Customer Number 42", "number 4", true},
      {"Customer Number 42", "numbers", false},
      {"abc", "abcd", false},
      {"abc", "", true},
      {"", "a", false},
      {"ÉCOLE", "école", true},       // not ASCII: folded whole
      {"x ÉCOLE", "x é", true},       // a match that runs into it
      {"a\xE2\x84\xAA", "ak", true},  // the Kelvin sign folds to k
      {"Straße 1", "se 1", false},
      {"Straße 1", "ße 1", true},
      {"ab\xC3", "ab\xEF\xBF\xBD", true},  // a cut character reads as U+FFFD
      {"[A-Z]@`{", "[a-z]@`{", true},      // only letters change
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal::FoldedHolds(c.text, c.word), c.holds) << c.text << " / " << c.word;
    EXPECT_EQ(terminal::FoldedHolds(c.text, c.word), terminal::FoldUtf8(c.text).find(c.word) != std::string::npos)
        << c.text << " / " << c.word;
  }
}

}  // namespace
