// An in-process control host with no screen: forms are built from their
// designs, message boxes are recorded, and a scripted user acts while a form
// is shown modally. For tests, benchmarks and programs without a display.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "platform/common/designed_window.h"
#include "platform/common/form_book.h"
#include "platform/common/geometry.h"
#include "platform/common/stored_list.h"
#include "runtime/export.h"

namespace headless {

// The fixed dialog frame: side and bottom borders, and the caption bar with
// the top border, in twips. Outer minus inner size is what a real fixed frame
// takes away.
inline constexpr float kBorder = 45;
inline constexpr float kCaptionBar = 330;

using platform::Geometry;

class PIK_API Button : public Geometry {
 public:
  explicit Button(const host::ControlDesign& d) : Geometry(d.left, d.top, d.width, d.height), design(d) {}
  host::ControlDesign design;
};

using List = platform::StoredList;

class PIK_API Window : public platform::DesignedWindow<List, Button> {
 public:
  explicit Window(const host::FormDesign& design) : DesignedWindow(design, {kBorder, kCaptionBar, kBorder}) {}
};

struct Message {
  rt::Text prompt;
  rt::Int16 style;
};

// One step of the scripted user while a form is shown modally.
struct PIK_API Action {
  enum class Kind { kSelectRow, kClick, kEnter, kEsc, kDblClick, kCloseBox, kTab, kInspect };
  Kind kind;
  std::int32_t row = -1;  // kSelectRow, kDblClick (-1: none / empty area)
  std::string control;    // kClick
  rt::Int16 shift = 0;    // kEnter, kTab: 1 Shift, 2 Ctrl
  std::function<void(Window&)> inspect;

  static Action SelectRow(std::int32_t row) { return {Kind::kSelectRow, row, {}, 0, {}}; }
  static Action SelectNone() { return {Kind::kSelectRow, -1, {}, 0, {}}; }
  static Action Click(std::string control) { return {Kind::kClick, -1, std::move(control), 0, {}}; }
  static Action Enter(rt::Int16 shift = 0) { return {Kind::kEnter, -1, {}, shift, {}}; }
  static Action Esc() { return {Kind::kEsc, -1, {}, 0, {}}; }
  // A double-click on row `row` selects it first; -1 hits no row.
  static Action DblClick(std::int32_t row = -1) { return {Kind::kDblClick, row, {}, 0, {}}; }
  static Action CloseBox() { return {Kind::kCloseBox, -1, {}, 0, {}}; }
  static Action Tab(rt::Int16 shift = 0) { return {Kind::kTab, -1, {}, shift, {}}; }
  static Action Inspect(std::function<void(Window&)> f) { return {Kind::kInspect, -1, {}, 0, std::move(f)}; }
};

// Deterministic text metrics for labels that size themselves: every
// character 90 twips wide, every line 195 twips high.
inline constexpr float kCharWidth = 90;
inline constexpr float kLineHeight = 195;

class PIK_API Label : public platform::WithGeometry<host::Label> {
 public:
  // `steps`, when given, logs each change made to the label.
  explicit Label(const host::LabelDesign& d, std::vector<std::string>* steps = nullptr);
  rt::Text Caption() const override { return caption_; }
  void SetCaption(const rt::Text& caption) override;
  void SetTop(float v) override;
  void SetLeft(float v) override;
  host::LabelDesign design;

 private:
  void Step(const char* what);
  rt::Text caption_;
  std::vector<std::string>* steps_;
};

// A control's surface on a design form: its labels and its own size; a
// size that really changes raises Resize on the control.
class PIK_API Face : public host::Face {
 public:
  explicit Face(const host::FaceDesign& design);
  host::Label& FaceLabel(std::string_view name) override;
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetWidth(float v) override;
  void SetHeight(float v) override;
  headless::Label* FindLabel(std::string_view name);

  host::ControlEvents* events = nullptr;
  int resizes = 0;
  host::FaceDesign design;
  // Every change made to the face and its labels, in order: "lblPik.Caption",
  // "lblPik.Top", "lblPik.Left", "Height", "Width".
  std::vector<std::string> steps;

 private:
  float width_, height_;
  std::vector<std::unique_ptr<headless::Label>> labels_;
};

// The container's place for one control: property-changed notices, and, on
// a design form, the control's face.
class PIK_API Site : public host::ControlSite {
 public:
  Site() = default;  // at run time: no face
  explicit Site(const host::FaceDesign& design) : face_(std::make_unique<Face>(design)) {}

  void PropertyChanged(std::string_view name) override { notices.emplace_back(name); }
  host::Face* GetFace() override { return face_.get(); }
  void Attach(host::ControlEvents& events) override;
  headless::Face* FaceOf() { return face_.get(); }
  // The container gives the control a new size, as a designer does when the
  // control is placed or stretched.
  void SetExtent(float width, float height);

  std::vector<std::string> notices;
  host::ControlEvents* events = nullptr;

 private:
  std::unique_ptr<Face> face_;
};

// A property bag that keeps what is written, and logs writes and reads.
class PIK_API Bag : public host::PropertyBag {
 public:
  struct Write {
    std::string name;
    rt::Variant value, defaultValue;
    bool operator==(const Write&) const = default;
  };
  rt::Variant ReadProperty(std::string_view name, const rt::Variant& defaultValue) override;
  void WriteProperty(std::string_view name, const rt::Variant& value, const rt::Variant& defaultValue) override;
  std::map<std::string, rt::Variant, std::less<>> values;
  std::vector<Write> writes;
  std::vector<std::string> reads;
};

// ---------------------------------------------------------- property pages

class PIK_API TextBox : public platform::WithGeometry<host::TextBox> {
 public:
  TextBox(const host::ControlDesign& d, std::function<void()> onChange)
      : WithGeometry(d.left, d.top, d.width, d.height), design(d), onChange_(std::move(onChange)) {}
  rt::Text Text() const override { return text_; }
  void SetText(const rt::Text& text) override;
  host::ControlDesign design;

 private:
  rt::Text text_;
  std::function<void()> onChange_;
};

// A designer showing one property page for a selection of controls.
class PIK_API PageHost : public host::PageHost {
 public:
  // Builds the page's boxes from its design and attaches the page.
  PageHost(host::PropertyPage& page, std::vector<host::NamedObject*> selection);
  ~PageHost() override;

  host::NamedObject& SelectedControls(std::int32_t index) override;
  std::int32_t SelectedCount() const override { return static_cast<std::int32_t>(selection_.size()); }
  void SetChanged(rt::Boolean changed) override { this->changed = changed; }

  // The designer's side: show the selection, let the user type, apply.
  void ShowSelection() { page_.SelectionChanged(); }
  void Type(std::string_view box, const rt::Text& text) { Box(box).SetText(text); }
  void Apply() { page_.ApplyChanges(); }

  TextBox& Box(std::string_view name);
  // The page's labels as the designer shows them.
  headless::Label& PageLabel(std::string_view name);
  rt::Boolean changed = rt::False;
  int selectionQueries = 0;

 private:
  host::PropertyPage& page_;
  std::vector<host::NamedObject*> selection_;
  std::vector<std::unique_ptr<TextBox>> boxes_;
  std::vector<std::unique_ptr<headless::Label>> labels_;
};

class PIK_API Host : public host::ControlHost {
 public:
  explicit Host(host::DataAccess& data) : data_(data) {}

  void MsgBox(const rt::Text& prompt, rt::Int16 style) override;
  host::Form& SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) override;
  void Load(host::Form& form) override;
  void Show(host::Form& form, rt::Int16 style) override;
  void Unload(host::Form& form) override;
  host::DataAccess& Data() override { return data_; }

  // The scripted user: actions for the coming modal shows, taken in order.
  void Script(std::vector<Action> actions);
  // Drops the actions no modal show has taken.
  void ClearScript() { script_.clear(); }
  // True once a modal show found no action left; the form was then closed
  // with its close box so that nothing hangs.
  bool ScriptRanOut() const { return scriptRanOut_; }

  const std::vector<Message>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  // Called for every message box, while it is up.
  std::function<void(const Message&)> onMessage;

  // The window of a loaded form, or null.
  Window* WindowOf(const host::Form& form) const;
  // The last window destroyed by an unload, kept for inspection until the
  // next load.
  const Window* LastUnloaded() const { return lastUnloaded_.get(); }
  // Lets go of it before then, so that a measurement of the next cycle
  // starts from nothing held.
  void ForgetUnloaded() { lastUnloaded_.reset(); }
  // "Load", "Activate", "Unload", "Show", "Hide" in the order they happened.
  std::vector<std::string> events;
  int modalShows = 0;

 private:
  void Perform(host::Form& form, Window& window, Action& action);
  void Note(const char* event) noexcept;

  host::DataAccess& data_;
  std::unique_ptr<Window> lastUnloaded_;
  platform::FormBook<Window> forms_;
  std::deque<Action> script_;
  std::vector<Message> messages_;
  bool scriptRanOut_ = false;
};

}  // namespace headless
