/*
 * Runs forms without a screen: Show loads a window where needed and, for a modal form, turns
 * scripted actions into calls on the form until it is hidden or gone. Message boxes and form
 * events go into logs for the caller to read. The script must hold actions by the time the modal
 * loop asks for one, since an empty script unloads the form. The rest stands in for a designer:
 * faces with labels, sites, a property bag and a property page host, which keep what was done to
 * them for inspection.
 */
#include "platform/headless/headless.h"

#include <algorithm>

namespace headless {

// -------------------------------------------------------------------- Host

void Host::MsgBox(const rt::Text& prompt, rt::Int16 style) {
  // Recorded first, so Messages() already includes the box while onMessage runs.
  messages_.push_back({prompt, style});
  if (onMessage) onMessage(messages_.back());
}

host::Form& Host::SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
  return forms_.Shared(key, make);
}

Window* Host::WindowOf(const host::Form& form) const { return forms_.WindowOf(form); }

void Host::Note(const char* event) noexcept {
  try {
    events.emplace_back(event);
  } catch (...) {
    // Only the log misses it; the form's own state is what counts.
  }
}

void Host::Load(host::Form& form) {
  forms_.Load(
      form,
      [&] {
        lastUnloaded_.reset();  // kept for inspection only until the next load
        return std::make_unique<Window>(form.Design());
      },
      [&] { Note("Load"); });
}

void Host::Unload(host::Form& form) {
  // A form with no window is left alone, so a repeated unload logs nothing.
  if (WindowOf(form) == nullptr) return;
  Note("Unload");
  // The window is taken over instead of destroyed, so its final state can still be read through
  // LastUnloaded.
  forms_.Unload(form, [&](std::unique_ptr<Window> gone) { lastUnloaded_ = std::move(gone); });
}

void Host::Script(std::vector<Action> actions) {
  // Appended behind actions not yet taken; the earlier ones still run first.
  for (Action& a : actions) script_.push_back(std::move(a));
  scriptRanOut_ = false;
}

void Host::Show(host::Form& form, rt::Int16 style) {
  if (WindowOf(form) == nullptr) Load(form);
  Window* window = WindowOf(form);
  window->SetVisible(true);
  Note("Show");
  std::vector<std::string> order = window->TabOrder();
  // Set before Form_Activate, so the handler finds the focus in place and may move it.
  if (!order.empty()) window->focus = order.front();
  Note("Activate");
  form.Form_Activate();
  if (style != host::kModal) return;
  ++modalShows;
  // The modal loop: the scripted user acts until the form is hidden or gone.
  while ((window = WindowOf(form)) != nullptr && window->Visible()) {
    if (script_.empty()) {
      scriptRanOut_ = true;
      Unload(form);
      break;
    }
    // Taken off the queue before it runs: a handler may show another modal form, whose own loop
    // then takes the following actions from the same queue.
    Action action = std::move(script_.front());
    script_.pop_front();
    Perform(form, *window, action);
  }
  // A form unloaded during the loop has no window here and logs no "Hide".
  if ((window = WindowOf(form)) != nullptr) Note("Hide");
}

void Host::Perform(host::Form& form, Window& window, Action& a) {
  // A key handler may hide or unload the form, so the window is looked up afresh instead of
  // relying on `window`.
  auto stillShown = [&] {
    Window* w = WindowOf(form);
    return w != nullptr && w->Visible();
  };
  auto firstList = [&]() -> headless::List* {
    for (const std::string& name : window.TabOrder())
      if (headless::List* l = window.FindList(name)) return l;
    return nullptr;
  };

  switch (a.kind) {
    case Action::Kind::kSelectRow:
      // Row -1 clears the selection, as does a row outside the list.
      if (headless::List* l = firstList()) l->Select(a.row);
      break;
    case Action::Kind::kClick:
      window.focus = a.control;
      form.Click(a.control);
      break;
    case Action::Kind::kEnter: {
      // Enter reaches the focused list first; a button with the focus is
      // clicked; otherwise the default button is.
      if (window.FindList(window.focus) != nullptr) {
        rt::Int16 key = 13, shift = a.shift;
        form.KeyDown(window.focus, key, shift);
      }
      // When the key handler has closed the form, the key must not click a button as well.
      if (!stillShown()) break;
      if (Button* b = window.FindButton(window.focus)) form.Click(b->design.name);
      else if (Button* d = window.MarkedButton(true)) form.Click(d->design.name);
      break;
    }
    case Action::Kind::kEsc: {
      if (window.FindList(window.focus) != nullptr) {
        rt::Int16 key = 27, shift = a.shift;
        form.KeyDown(window.focus, key, shift);
      }
      if (!stillShown()) break;
      // Unlike Enter, a focused button gets no preference here.
      if (Button* c = window.MarkedButton(false)) form.Click(c->design.name);
      break;
    }
    case Action::Kind::kDblClick:
      if (headless::List* l = firstList()) {
        // Row -1 keeps the earlier selection, yet the double-click still reaches the form.
        if (a.row >= 0) l->Select(a.row);
        window.focus = l->design.name;
        form.DblClick(l->design.name);
      }
      break;
    case Action::Kind::kCloseBox: Unload(form); break;
    case Action::Kind::kTab: {
      std::vector<std::string> order = window.TabOrder();
      if (order.empty()) break;
      auto it = std::find(order.begin(), order.end(), window.focus);
      // A focus outside the tab order counts as position 0, so a plain Tab then goes to the second
      // stop, if there is one.
      std::size_t i = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
      // Only the Shift bit sets the direction. With three stops and position 0, Tab gives 1 and
      // Shift+Tab gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned value from
      // wrapping.
      i = (a.shift & 1) ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
      window.focus = order[i];
      break;
    }
    case Action::Kind::kInspect:
      if (a.inspect) a.inspect(window);
      break;
  }
}

}  // namespace headless

namespace headless {

// -------------------------------------------------------------- the face

Label::Label(const host::LabelDesign& d, std::vector<std::string>* steps)
    : WithGeometry(d.left, d.top, d.width, d.height), design(d), caption_(d.caption), steps_(steps) {}

// Labels made without a log, such as those of a property page, record nothing.
void Label::Step(const char* what) {
  if (steps_) steps_->push_back(design.name + "." + what);
}

void Label::SetTop(float v) {
  WithGeometry::SetTop(v);
  Step("Top");
}

void Label::SetLeft(float v) {
  WithGeometry::SetLeft(v);
  Step("Left");
}

void Label::SetCaption(const rt::Text& caption) {
  caption_ = caption;
  Step("Caption");
  // The resizing below adds no steps: the label logs its caption, top and left, not its width or
  // height.
  if (!design.autoSize) return;
  // Carriage returns count neither as characters nor as lines. "Name\r\nTotal" has 2 lines, the
  // longest 5 characters, giving 450 by 390 twips; an empty caption gives 0 by 195.
  std::size_t lines = 1, longest = 0, current = 0;
  for (char16_t c : caption) {
    if (c == u'\n') {
      ++lines;
      longest = std::max(longest, current);
      current = 0;
    } else if (c != u'\r') {
      ++current;
    }
  }
  // The last line has no line feed after it, so it is compared here.
  longest = std::max(longest, current);
  SetWidth(static_cast<float>(longest) * kCharWidth);
  SetHeight(static_cast<float>(lines) * kLineHeight);
}

// The labels log into this face's `steps`, which puts all changes in one order; the face must
// therefore stay at its address.
Face::Face(const host::FaceDesign& d) : design(d), width_(d.width), height_(d.height) {
  for (const host::LabelDesign& l : d.labels) labels_.push_back(std::make_unique<headless::Label>(l, &steps));
}

headless::Label* Face::FindLabel(std::string_view name) {
  for (auto& l : labels_)
    if (l->design.name == name) return l.get();
  return nullptr;
}

host::Label& Face::FaceLabel(std::string_view name) {
  if (headless::Label* l = FindLabel(name)) return *l;
  rt::Raise(rt::err::kObjectNotSet);
}

void Face::SetWidth(float v) {
  if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  steps.emplace_back("Width");
  // Setting the same width is logged but raises no Resize. The new value is stored before the
  // event, so a handler that sets it again does not recurse.
  if (v == width_) return;
  width_ = v;
  ++resizes;
  if (events) events->Resize();
}

void Face::SetHeight(float v) {
  if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  steps.emplace_back("Height");
  if (v == height_) return;
  height_ = v;
  ++resizes;
  if (events) events->Resize();
}

// Only the pointer is kept, so the control's events must outlive their use here. The face needs
// its own copy to raise Resize.
void Site::Attach(host::ControlEvents& e) {
  events = &e;
  if (face_) face_->events = &e;
}

void Site::SetExtent(float width, float height) {
  if (!face_) return;
  // Two separate changes: when both differ, Resize is raised twice, the first time with the old
  // height.
  face_->SetWidth(width);
  face_->SetHeight(height);
}

// ------------------------------------------------------------------- bag

rt::Variant Bag::ReadProperty(std::string_view name, const rt::Variant& defaultValue) {
  // Logged even when the name is missing and the default is returned.
  reads.emplace_back(name);
  auto it = values.find(name);
  return it == values.end() ? defaultValue : it->second;
}

void Bag::WriteProperty(std::string_view name, const rt::Variant& value, const rt::Variant& defaultValue) {
  writes.push_back({std::string(name), value, defaultValue});
  // A value equal to its default is kept too. Writing a name twice replaces the value here, while
  // `writes` holds both.
  values[std::string(name)] = value;
}

// -------------------------------------------------------- property pages

void TextBox::SetText(const rt::Text& text) {
  // Equal text is no change, so the page is not notified.
  if (text == text_) return;
  text_ = text;
  if (onChange_) onChange_();
}

PageHost::PageHost(host::PropertyPage& page, std::vector<host::NamedObject*> selection)
    : page_(page), selection_(std::move(selection)) {
  for (const host::ControlDesign& c : page.Design().controls) {
    if (c.kind == host::ControlKind::kLabel) {
      // A page's labels size themselves to their captions.
      labels_.push_back(std::make_unique<headless::Label>(
          host::LabelDesign{c.name, c.caption, 0, c.left, c.top, c.width, c.height, true}));
      // The constructor takes the size from the design; setting the caption again is what fits the
      // label to its text.
      labels_.back()->SetCaption(c.caption);
      continue;
    }
    if (c.kind != host::ControlKind::kTextBox) continue;
    std::string name = c.name;
    // The callback holds its own copy of the name and a pointer to this host, and it reports each
    // real text change to the page.
    boxes_.push_back(std::make_unique<TextBox>(c, [this, name] { page_.Change(name); }));
  }
  // Attached last, once the boxes the page may ask for exist.
  page_.AttachPage(this, [this](std::string_view name) -> host::TextBox& { return Box(name); });
}

// The page would otherwise keep a pointer to this host and a callback into it.
PageHost::~PageHost() { page_.AttachPage(nullptr, nullptr); }

host::NamedObject& PageHost::SelectedControls(std::int32_t index) {
  // Counted before the range check, so refused queries are included.
  ++selectionQueries;
  if (index < 0 || static_cast<std::size_t>(index) >= selection_.size()) rt::Raise(rt::err::kSubscriptOutOfRange);
  return *selection_[static_cast<std::size_t>(index)];
}

headless::Label& PageHost::PageLabel(std::string_view name) {
  for (auto& l : labels_)
    if (l->design.name == name) return *l;
  rt::Raise(rt::err::kObjectNotSet);
}

TextBox& PageHost::Box(std::string_view name) {
  for (auto& b : boxes_)
    if (b->design.name == name) return *b;
  rt::Raise(rt::err::kObjectNotSet);
}

}  // namespace headless
