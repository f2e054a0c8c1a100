/*
 * Breaks a prompt into lines, draws them in a centred frame with an OK button, and decides which
 * input answers the box. Draw wraps the prompt anew each time for the current screen size and
 * records where the button and the close box lie. Take tests mouse input against those places, so
 * a drawing has to come before a click can count.
 */
#include "platform/terminal/message_box.h"

#ifndef NCURSES_WIDECHAR
// Must stand before curses.h is included, which declares its wide-character functions only when
// this is set.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>

#include "host/control_host.h"

namespace terminal {

namespace {
constexpr wchar_t kCriticalMark[] = L"(X)";
constexpr int kCriticalMarkCells = 4;  // with the blank after it
constexpr wchar_t kOkButton[] = L"[ OK ]";
constexpr int kOkButtonCells = 6;
constexpr int kOkKeyAt = 2;  // the "O", underlined as the access key
constexpr int kLeastTextCells = 10;
constexpr int kMostTextCells = 60;
constexpr int kEsc = 27;
}  // namespace

std::vector<rt::Text> Wrap(const rt::Text& prompt, int width) {
  std::vector<rt::Text> lines;
  rt::Text para;
  auto flush = [&](const rt::Text& p) {
    rt::Text line, word;
    auto putWord = [&] {
      // Each pass places the word, ends the current line, or cuts a piece off the word, so the
      // loop ends. At width 10, "hello brave" takes 11 cells: "hello" is pushed, and "brave"
      // starts the next line.
      while (!word.empty()) {
        rt::Text candidate = line;
        if (!candidate.empty()) candidate += u' ';
        candidate += word;
        if (CellWidth(candidate) <= width) {
          line = candidate;
          word.clear();
        } else if (!line.empty()) {
          lines.push_back(line);
          line.clear();
        } else {
          // A word longer than a line is cut where the line ends.
          std::size_t n = 1;
          while (n < word.size() && CellWidth(word.substr(0, n + 1)) <= width) ++n;
          lines.push_back(word.substr(0, n));
          word.erase(0, n);
        }
      }
    };
    for (char16_t c : p) {
      if (c == u' ' || c == u'\t') putWord();
      else word.push_back(c);
    }
    putWord();
    // Pushed even when empty, so a blank line in the prompt stays and an empty prompt still gives
    // one line.
    lines.push_back(line);
  };
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    char16_t c = prompt[i];
    // The CR of a CR LF is skipped and its LF breaks the line; otherwise the pair would break
    // twice.
    if (c == u'\r' && i + 1 < prompt.size() && prompt[i + 1] == u'\n') continue;
    if (c == u'\n' || c == u'\r') {
      flush(para);
      para.clear();
    } else {
      para.push_back(c);
    }
  }
  flush(para);
  return lines;
}

void MessageBox::Draw(const rt::Text& title) {
  const int cols = ScreenColumns(), rows = ScreenRows();
  const int markW = style_ == host::kMsgCritical ? kCriticalMarkCells : 0;
  // With the critical mark, 40 columns leave 40 - 8 - 4 = 28 cells for text, and 80 columns reach
  // the limit of 60.
  const int maxText = std::max(kLeastTextCells, std::min(kMostTextCells, cols - 8 - markW));
  const std::vector<rt::Text> lines = Wrap(prompt_, maxText);
  int textW = 0;
  for (const rt::Text& l : lines) textW = std::max(textW, CellWidth(l));
  const int innerW = std::max({markW + textW, kOkButtonCells, CellWidth(title) + 6}) + 2;
  const int w = std::min(innerW + 2, cols);
  // Five rows beyond the text: two of frame, two blank, one for the button.
  const int h = std::min(static_cast<int>(lines.size()) + 5, rows);
  outer_ = {(cols - w) / 2, (rows - h) / 2, w, h};
  DrawFrame(outer_, title, &closeBox_);
  const Rect inner{outer_.x + 1, outer_.y + 1, std::max(0, w - 2), std::max(0, h - 2)};
  const int textX = inner.x + 1 + markW;
  const int textRoom = inner.x + inner.w - 1 - textX;
  // A blank line above the text and one below it, where there is room for
  // them (a few lines inline may have none).
  const int pad = inner.h >= static_cast<int>(lines.size()) + 3 ? 1 : 0;
  const int textY = inner.y + pad;
  if (markW > 0 && inner.w > kCriticalMarkCells && inner.h > 1) Put(textY, inner.x + 1, kCriticalMark, kBold);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = textY + static_cast<int>(i);
    // The last inner row is the button's; lines that would reach it or the blank above it are
    // dropped.
    if (y >= inner.y + inner.h - 1 - pad || textRoom <= 0) break;
    Put(y, textX, FitUtf16(lines[i], textRoom, false));
  }
  const int by = inner.y + inner.h - 1;
  // Cleared first, so a button that no longer fits does not keep its earlier place.
  button_ = {};
  if (inner.h >= 1 && inner.w >= kOkButtonCells) {
    button_ = {inner.x + (inner.w - kOkButtonCells) / 2, by, kOkButtonCells, 1};
    Put(by, button_.x, kOkButton, kReverse);
    Put(by, button_.x + kOkKeyAt, std::wstring(1, kOkButton[kOkKeyAt]), kReverse | kUnderline);
  }
}

bool MessageBox::Take(const Input& in) {
  switch (in.kind) {
    case Input::Kind::kChar:
      return in.code == '\r' || in.code == '\n' || in.code == kEsc || in.code == ' ' || in.code == 'o' ||
             in.code == 'O';
    case Input::Kind::kKey: return in.code == KEY_ENTER;
    case Input::Kind::kMouse:
      if (in.mouse == Input::Mouse::kPress) {
        pressed_ = button_.Contains(in.mx, in.my)     ? Pressed::kOk
                   : closeBox_.Contains(in.mx, in.my) ? Pressed::kClose
                                                      : Pressed::kNothing;
      } else if (in.mouse == Input::Mouse::kRelease) {
        // A click counts only when released on the target it was pressed on; dragging off cancels
        // it.
        const bool done = (pressed_ == Pressed::kOk && button_.Contains(in.mx, in.my)) ||
                          (pressed_ == Pressed::kClose && closeBox_.Contains(in.mx, in.my));
        pressed_ = Pressed::kNothing;
        return done;
      }
      return false;
    case Input::Kind::kSignal: return true;  // the terminal is back already
    case Input::Kind::kPaste:                // text to no box
    case Input::Kind::kNone: return false;
  }
  return false;
}

}  // namespace terminal
