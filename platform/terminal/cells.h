// Twips to character cells, and texts made ready for a number of cells.
//
// The scale is fixed: a cell is 120 twips wide and 240 twips high (12
// characters and 6 lines to the inch, the classic elite type grid). Every
// length becomes whole cells by cutting off the fraction, so that edges that
// meet in twips meet in cells too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rt.h"
#include "runtime/export.h"

namespace terminal {

inline constexpr float kTwipsPerColumn = 120;
inline constexpr float kTwipsPerRow = 240;
// No length is ever more cells than this, so that sums of a few lengths
// stay far from the limits of int; no terminal comes near it.
inline constexpr int kMaxCells = 1 << 20;
// What the list makes of a cell, to show, filter and sort it, is its first
// this many characters: a long value (a blob's hex, a document) costs the
// list no more, and the pick still returns it whole.
inline constexpr std::size_t kShownCellChars = kMaxCells;

// Whole cells in a length; never below 0 nor above kMaxCells.
int ColumnsOf(float twips);
int RowsOf(float twips);
// A list column's width in cells: 0 stays 0 (the column is hidden), any
// positive width takes at least one cell.
int ColumnCells(float twips);
// The twips that make exactly `cells` columns or rows, for callers that
// give sizes in cells.
float TwipsForColumns(int cells);
float TwipsForRows(int rows);

// A format character that shows nothing and changes how the text around
// it shows: the bidirectional marks, embeddings, overrides and isolates
// (U+202E turns what follows around), and the invisible ones that can
// hide a difference between two texts (zero width space, word joiner,
// invisible operators, byte order mark, interlinear annotation, tags).
// The joiners U+200C and U+200D are not among them: scripts and emoji
// need them. A text from outside shows these as '?' on the screen and as
// \xHH in a message (apps/pik/message.h).
PIK_API bool IsInvisibleFormat(char32_t c);

// Cells one code point takes: 1 or 2, 0 for a combining mark that joins the
// character before it, -1 for one the terminal cannot show (control
// characters, invisible format characters, unassigned ones).
int CodePointWidth(char32_t c);

// One character on the screen; `mark` asks for it to stand out.
struct Glyph {
  char32_t c;
  std::uint8_t width;  // 0: joins the glyph before it
  bool mark = false;
};
using Glyphs = std::vector<Glyph>;

// The horizontal ellipsis that ends a text cut short.
inline constexpr char32_t kEllipsis = U'\u2026';

// A text's characters as glyphs, at most `cells` wide: what cannot be shown
// becomes '?', a double-width character that does not fit whole is left
// out. With `ellipsis`, a text that does not fit ends in "…" instead of
// being cut bare. `marks`, if given, is one flag per code point of the text
// (as CodePoints decodes it) and is carried into the glyphs. `more` says
// that the text goes on past `cps` (decoding stopped early).
Glyphs FitGlyphs(const std::u32string& cps, int cells, bool ellipsis, const std::vector<bool>* marks = nullptr,
                 bool more = false);
// The cells of `glyphs` from cell `skip` on, at most `cells` of them; a
// double-width glyph cut in two becomes a blank.
Glyphs SliceGlyphs(const Glyphs& glyphs, int skip, int cells);
int GlyphsWidth(const Glyphs& glyphs);
std::wstring ToWide(const Glyphs& glyphs);

// A text made ready for the screen: FitGlyphs without marks, padded with
// blanks to exactly `cells` when `pad` is set.
std::wstring FitUtf16(std::u16string_view text, int cells, bool pad = true, bool ellipsis = false);
std::wstring FitUtf8(std::string_view text, int cells, bool pad = true, bool ellipsis = false);
// The number of cells a text takes on the screen; a character that cannot
// be shown counts one cell (it shows as '?').
int CellWidth(std::u16string_view text);
int CellWidthUtf8(std::string_view bytes);

// One character of a list's stored bytes (the generalized UTF-8 that keeps
// lone surrogates), by the runtime's codec: a lone surrogate reads as one
// U+FFFD, as it does once the bytes are 16-bit units; malformed bytes as
// one U+FFFD each.
rt::Decoded DecodeStored(std::string_view bytes, std::size_t at);

// Code points of a text (malformed input gives U+FFFD). At most `limit` of
// them from stored bytes; `cut` tells whether more followed.
std::u32string CodePoints(std::u16string_view text);
PIK_API std::u32string CodePointsUtf8(std::string_view bytes, std::size_t limit = std::string_view::npos,
                                      bool* cut = nullptr);
// The first kShownCellChars characters of a stored cell (UTF-8, or what
// the store keeps), cut between characters.
std::string_view ShownPart(std::string_view stored);
// Enough code points of a text for `cells` cells and an ellipsis.
std::size_t CodePointsFor(int cells);

}  // namespace terminal
