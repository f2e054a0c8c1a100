#include "platform/win32/face.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/win32/scoped_selection.h"
#include "platform/win32/screen.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_window_dc.h"

namespace win32 {

namespace {

// The font of a label as the screen shows it: the system's dialog font.
LOGFONTW LabelFont() {
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  return lf;
}

// A caption's lines, split at line feeds; a carriage return belongs to the
// line break.
std::vector<std::wstring> Lines(const rt::Text& caption) {
  std::vector<std::wstring> lines(1);
  for (char16_t c : caption) {
    if (c == u'\n') lines.emplace_back();
    else if (c != u'\r') lines.back().push_back(static_cast<wchar_t>(c));
  }
  return lines;
}

COLORREF ColourOf(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Left above right and top above bottom, whichever way the axes point.
RECT Ordered(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// A pattern fill, which metafiles record as well as screens and printers
// draw it.
void Fill(HDC dc, const RECT& area, std::uint32_t rgb) {
  const RECT r = Ordered(area);
  UniqueBrush brush(CreateSolidBrush(ColourOf(rgb)));
  ScopedSelection use(dc, brush.Get());
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
}

LONG Scaled(LONG origin, float twips, float scale) {
  return origin + static_cast<LONG>(std::lround(twips * scale));
}

}  // namespace

// ------------------------------------------------------------------ label

FaceLabel::FaceLabel(const host::LabelDesign& d, std::function<void()> changed)
    : WithGeometry(d.left, d.top, d.width, d.height),
      design_(d),
      caption_(d.caption),
      changed_(std::move(changed)) {
  // The designed size stays until the caption is set; the line height is
  // the font's all the same.
  UniqueWindowDC screen(nullptr);
  LOGFONTW lf = LabelFont();
  UniqueFont font(CreateFontIndirectW(&lf));
  ScopedSelection use(screen.Get(), font.Get());
  TEXTMETRICW tm = {};
  GetTextMetricsW(screen.Get(), &tm);
  lineHeight_ = static_cast<float>(tm.tmHeight) * TwipsPerPixelY();
}

void FaceLabel::SetCaption(const rt::Text& caption) {
  caption_ = caption;
  changed_();
  if (!design_.autoSize) return;
  UniqueWindowDC screen(nullptr);
  LOGFONTW lf = LabelFont();
  UniqueFont font(CreateFontIndirectW(&lf));
  ScopedSelection use(screen.Get(), font.Get());
  const std::vector<std::wstring> lines = Lines(caption);
  LONG widest = 0;
  for (const std::wstring& line : lines) {
    SIZE s = {};
    if (!line.empty()) GetTextExtentPoint32W(screen.Get(), line.data(), static_cast<int>(line.size()), &s);
    widest = std::max(widest, s.cx);
  }
  WithGeometry::SetWidth(static_cast<float>(widest) * TwipsPerPixelX());
  WithGeometry::SetHeight(static_cast<float>(lines.size()) * lineHeight_);
}

void FaceLabel::SetLeft(float v) {
  WithGeometry::SetLeft(v);
  changed_();
}
void FaceLabel::SetTop(float v) {
  WithGeometry::SetTop(v);
  changed_();
}
void FaceLabel::SetWidth(float v) {
  WithGeometry::SetWidth(v);
  changed_();
}
void FaceLabel::SetHeight(float v) {
  WithGeometry::SetHeight(v);
  changed_();
}

// ------------------------------------------------------------------- face

Face::Face(const host::FaceDesign& d) : design_(d), width_(d.width), height_(d.height) {
  for (const host::LabelDesign& l : d.labels)
    labels_.push_back(std::make_unique<win32::FaceLabel>(l, [this] { Changed(); }));
}

host::Label& Face::FaceLabel(std::string_view name) {
  for (auto& l : labels_)
    if (l->Design().name == name) return *l;
  rt::Raise(rt::err::kObjectNotSet);
}

void Face::SetWidth(float v) { SetExtent(v, height_); }
void Face::SetHeight(float v) { SetExtent(width_, v); }

void Face::SetExtent(float width, float height) {
  if (width < 0 || height < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Changed();
  if (events_) events_->Resize();
}

void Face::Draw(HDC dc, const RECT& bounds) const {
  // In a mapping mode whose y axis points up (HIMETRIC, for instance) the
  // bounds come with the top above the bottom: the scale is then negative
  // and the face still lies within them, upright.
  const LONG w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w == 0 || h == 0 || width_ <= 0 || height_ <= 0) return;
  const float sx = static_cast<float>(w) / width_, sy = static_cast<float>(h) / height_;

  Fill(dc, bounds, design_.backColor);

  // The screen font, scaled as the face is: a device with other units per
  // twip (a printer, a metafile, a zoomed view) gets the text at its size.
  LOGFONTW lf = LabelFont();
  const float perScreenPixel = std::fabs(sy) * TwipsPerPixelY();
  lf.lfHeight = static_cast<LONG>(std::lround(static_cast<float>(lf.lfHeight) * perScreenPixel));
  if (lf.lfHeight == 0) lf.lfHeight = -1;
  lf.lfWidth = 0;
  UniqueFont font(CreateFontIndirectW(&lf));
  ScopedSelection useFont(dc, font.Get());
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);

  for (const auto& label : labels_) {
    const RECT r = {Scaled(bounds.left, label->Left(), sx), Scaled(bounds.top, label->Top(), sy),
                    Scaled(bounds.left, label->Left() + label->Width(), sx),
                    Scaled(bounds.top, label->Top() + label->Height(), sy)};
    Fill(dc, r, label->Design().backColor);
    const RECT clip = Ordered(r);
    const std::vector<std::wstring> lines = Lines(label->Caption());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const LONG y = Scaled(r.top, static_cast<float>(i) * label->LineHeight(), sy);
      ExtTextOutW(dc, r.left, y, ETO_CLIPPED, &clip, lines[i].data(), static_cast<UINT>(lines[i].size()), nullptr);
    }
  }

  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace win32
