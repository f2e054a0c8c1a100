#include "platform/terminal/region.h"

#include <algorithm>

#include "runtime/rt.h"

namespace terminal {

namespace {

constexpr char kCsi[] = "\033[";
constexpr char kHideCursor[] = "\033[?25l";
constexpr char kShowCursor[] = "\033[?25h";
constexpr char kPlainStyle[] = "\033[0m";
constexpr char kEraseToLineEnd[] = "\033[K";
constexpr char kEraseLine[] = "\033[2K";
constexpr char kSaveCursor[] = "\0337";
constexpr char kRestoreCursor[] = "\0338";
// Parameters of the graphic rendition for each style.
constexpr char kBoldParameter[] = ";1";
constexpr char kDimParameter[] = ";2";
constexpr char kUnderlineParameter[] = ";4";
constexpr char kReverseParameter[] = ";7";

void Move(std::string& out, int n, char direction) {
  out += kCsi;
  out += std::to_string(n);
  out += direction;
}

}  // namespace

std::string Region::Open(int rows, int columns, std::optional<Placement> at) {
  rows = std::max(1, rows);
  std::string out = kHideCursor;
  top_.reset();
  const bool placed = at && at->screenRows >= rows;
  // The text before the cursor keeps its line.
  const bool afterText = placed && at->cursor.column > 0;
  out += afterText ? "\r\n" : "\r";
  if (placed) {
    // The line the region starts on; the new lines scroll the screen as
    // far as the region does not fit below it.
    const int start = std::clamp(at->cursor.row, 0, at->screenRows - 1) + (afterText ? 1 : 0);
    top_ = std::min(start, at->screenRows - rows);
  }
  out.append(static_cast<std::size_t>(rows - 1), '\n');
  if (rows > 1) Move(out, rows - 1, 'A');
  shown_.Reset(columns, rows);
  known_ = false;
  open_ = true;
  row_ = col_ = 0;
  styleKnown_ = false;
  return out;
}

bool Region::FromScreen(int& x, int& y) const {
  if (!open_ || !top_) return false;
  const int regionY = y - *top_;
  if (x < 0 || x >= Columns() || regionY < 0 || regionY >= Rows()) return false;
  y = regionY;
  return true;
}

void Region::MoveTo(std::string& out, int y, int x) {
  if (y < row_) Move(out, row_ - y, 'A');
  else if (y > row_) Move(out, y - row_, 'B');
  row_ = y;
  if (x == col_) return;
  if (x == 0) out += '\r';
  else if (x > col_) Move(out, x - col_, 'C');
  else Move(out, col_ - x, 'D');
  col_ = x;
}

void Region::SetStyle(std::string& out, Style style) {
  if (styleKnown_ && style == style_) return;
  out += kCsi;
  out += '0';
  if (style & kBold) out += kBoldParameter;
  if (style & kDim) out += kDimParameter;
  if (style & kUnderline) out += kUnderlineParameter;
  if (style & kReverse) out += kReverseParameter;
  out += 'm';
  style_ = style;
  styleKnown_ = true;
}

std::string Region::Paint(const Canvas& frame) {
  std::string out;
  if (!open_) return out;
  if (frame.Columns() != shown_.Columns() || frame.Rows() != shown_.Rows()) {
    shown_.Reset(frame.Columns(), frame.Rows());
    known_ = false;
  }
  const Cell blank;
  const int columns = frame.Columns();
  for (int y = 0; y < frame.Rows(); ++y) {
    // Past the last cell that is not blank, one erasure does for the rest.
    int end = columns;
    while (end > 0 && frame.At(y, end - 1) == blank) --end;
    for (int x = 0; x < columns; ++x) {
      const Cell& c = frame.At(y, x);
      if (known_ && c == shown_.At(y, x)) continue;
      if (x >= end) {
        MoveTo(out, y, x);
        SetStyle(out, kPlain);
        out += kEraseToLineEnd;
        break;
      }
      if (c.width == 0) continue;  // drawn with its left half
      MoveTo(out, y, x);
      SetStyle(out, c.style);
      for (wchar_t ch : c.text) rt::AppendUtf8(out, static_cast<char32_t>(ch));
      col_ += c.width;
      // After the last column the cursor waits to wrap: a carriage return
      // puts it where it is known to be.
      if (col_ >= columns) {
        out += '\r';
        col_ = 0;
      }
    }
  }
  SetStyle(out, kPlain);
  // The cursor waits at the region's top, where a change of the
  // terminal's size finds the region.
  MoveTo(out, 0, 0);
  shown_ = frame;
  known_ = true;
  return out;
}

std::string Region::Close(int lines) {
  std::string out;
  if (!open_) return out;
  MoveTo(out, 0, 0);
  out += kPlainStyle;
  // The cursor down stops at the screen's last line, so the way back is
  // not known by counting: it is saved and restored instead.
  out += kSaveCursor;
  for (int i = 0, n = lines > 0 ? lines : Rows(); i < n; ++i) {
    if (i > 0) Move(out, 1, 'B');
    out += kEraseLine;
  }
  out += kRestoreCursor;
  out += kShowCursor;
  open_ = false;
  top_.reset();
  known_ = false;
  return out;
}

}  // namespace terminal
