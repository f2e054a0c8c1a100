// What the control, its dialog and its property page need of the control
// host: message boxes, the shared dialog object, loading, modal showing,
// hiding and unloading forms, and the events that the host raises on them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/data_access.h"
#include "host/geometry.h"
#include "host/list_view.h"
#include "runtime/rt.h"
#include "runtime/export.h"

namespace host {

// Message box styles: an OK button, or the critical mark with an OK button.
inline constexpr rt::Int16 kMsgOkOnly = 0;
inline constexpr rt::Int16 kMsgCritical = 16;
// Show style of a modal form.
inline constexpr rt::Int16 kModal = 1;

// --------------------------------------------------------------- Form design
// A form's controls and window settings as designed; the host builds the
// window from it on every load. Lengths in twips.
enum class ControlKind { kCommandButton, kListView, kLabel, kTextBox };

struct FontDesign {
  std::string name;
  float size = 0;
  int weight = 400;
  bool italic = false, underline = false, strikethrough = false;
  int charset = 0;
};

struct ControlDesign {
  ControlKind kind;
  std::string name;
  float left, top, width, height;
  rt::Text caption;  // buttons and labels; "&" marks the access key
  int tabIndex = 0;
  bool isDefault = false;  // Enter clicks it unless another button has the focus
  bool isCancel = false;   // Esc clicks it
  bool multiLine = false;  // text boxes
  FontDesign font;         // empty name: the host's default
};

struct FormDesign {
  rt::Text caption;
  float clientWidth, clientHeight;
  int borderStyle = 3;  // 3: fixed dialog frame
  bool minButton = false, maxButton = false, showInTaskbar = false;
  int startUpPosition = 1;  // 1: centred over the owner
  std::vector<ControlDesign> controls;
};

// ------------------------------------------------------------------ Windows
// A loaded form's window and its controls, as the form's own code sees them.
class PIK_API Window {
 public:
  virtual ~Window() = default;
  virtual float Width() const = 0;  // outer size, twips
  virtual float Height() const = 0;
  virtual void SetWidth(float v) = 0;
  virtual void SetHeight(float v) = 0;
  virtual float ScaleWidth() const = 0;  // inner area, reflecting the last resize at once
  virtual float ScaleHeight() const = 0;
  virtual void SetCaption(const rt::Text& caption) = 0;
  virtual ControlGeometry& Control(std::string_view name) = 0;
  virtual ListView& List(std::string_view name) = 0;
  virtual void Hide() = 0;  // ends a modal show; the form stays loaded
};

// ------------------------------------------------------------------- Forms
// Base of every form class. The host attaches a window on load and detaches
// it on unload; the form object, and so its fields, outlive both.
class PIK_API Form {
 public:
  virtual ~Form() = default;
  virtual const FormDesign& Design() const = 0;

  // Events raised by the host.
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Unload(rt::Int16& cancel) { (void)cancel; }
  virtual void Click(std::string_view control) { (void)control; }
  virtual void DblClick(std::string_view control) { (void)control; }
  virtual void KeyDown(std::string_view control, rt::Int16& keyCode, rt::Int16& shift) {
    (void)control, (void)keyCode, (void)shift;
  }

  bool IsLoaded() const { return window_ != nullptr; }
  // The form's window; error 91 while the form is not loaded.
  Window& Me() const {
    if (window_ == nullptr) rt::Raise(rt::err::kObjectNotSet);
    return *window_;
  }
  // For hosts only.
  void AttachWindow(Window* window) { window_ = window; }

 private:
  Window* window_ = nullptr;
};

// ------------------------------------------------------- Stored properties
// The container's store of a control's settings, kept with its form.
class PIK_API PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  // The value stored under `name`, or `defaultValue` when there is none.
  virtual rt::Variant ReadProperty(std::string_view name, const rt::Variant& defaultValue) = 0;
  virtual void WriteProperty(std::string_view name, const rt::Variant& value, const rt::Variant& defaultValue) = 0;
};

// ------------------------------------------------------------ Control face
// A label that sizes itself to its caption: its size is up to date when read.
class PIK_API Label : public ControlGeometry {
 public:
  virtual rt::Text Caption() const = 0;
  virtual void SetCaption(const rt::Text& caption) = 0;
};

struct LabelDesign {
  std::string name;
  rt::Text caption;
  std::uint32_t backColor;  // 0xRRGGBB
  float left, top, width, height;
  bool autoSize = true;
};

// A control's surface as designed: its colour, its designed size, its
// property pages and its child labels.
struct FaceDesign {
  std::uint32_t backColor;  // 0xRRGGBB
  float width, height;
  std::vector<std::string> propertyPages;
  std::vector<LabelDesign> labels;
};

// The drawn surface of a control in a designer, built from its FaceDesign.
class PIK_API Face {
 public:
  virtual ~Face() = default;
  virtual Label& FaceLabel(std::string_view name) = 0;
  // The control's own size, twips. A change raises Resize on the control.
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void SetWidth(float v) = 0;
  virtual void SetHeight(float v) = 0;
};

// Events that the container raises on a control.
class PIK_API ControlEvents {
 public:
  virtual ~ControlEvents() = default;
  virtual void ReadProperties(PropertyBag& bag) = 0;
  virtual void WriteProperties(PropertyBag& bag) = 0;
  virtual void Resize() = 0;
};

// ------------------------------------------------------------ Control site
// What the container gives each control instance of its own.
class PIK_API ControlSite {
 public:
  virtual ~ControlSite() = default;
  // The named property changed: the container stores the properties again.
  virtual void PropertyChanged(std::string_view name) = 0;
  // The control's face, or null where none is drawn (the control is
  // invisible at run time).
  virtual Face* GetFace() { return nullptr; }
  // The control introduces itself, so that the container can raise its events.
  virtual void Attach(ControlEvents& events) { (void)events; }
};

// ---------------------------------------------------------- Access by name
// An object reached the way an automation client reaches it: properties read
// and written by name. A write converts the value to the property's type or
// raises the conversion's error (13, 6).
class PIK_API NamedObject {
 public:
  virtual ~NamedObject() = default;
  virtual rt::Variant GetProperty(std::string_view name) = 0;
  virtual void SetProperty(std::string_view name, const rt::Variant& value) = 0;
};

// ---------------------------------------------------------- Property pages
class PIK_API TextBox : public ControlGeometry {
 public:
  virtual rt::Text Text() const = 0;
  // Raises the box's Change event when the text really changes.
  virtual void SetText(const rt::Text& text) = 0;
};

// What a property page needs of the designer that shows it.
class PIK_API PageHost {
 public:
  virtual ~PageHost() = default;
  // The controls selected in the designer; item 0 is the first.
  virtual NamedObject& SelectedControls(std::int32_t index) = 0;
  virtual std::int32_t SelectedCount() const = 0;
  // Set True to let the user apply.
  virtual void SetChanged(rt::Boolean changed) = 0;
};

// Base of property page classes; the designer builds the page's window from
// Design() and raises the events.
class PIK_API PropertyPage {
 public:
  virtual ~PropertyPage() = default;
  virtual const FormDesign& Design() const = 0;
  virtual void Change(std::string_view textBox) = 0;
  virtual void SelectionChanged() = 0;
  virtual void ApplyChanges() = 0;

  // The page's text boxes while it is shown; error 91 otherwise.
  TextBox& Box(std::string_view name) const {
    if (boxes_ == nullptr) rt::Raise(rt::err::kObjectNotSet);
    return boxes_(name);
  }
  PageHost& Host() const {
    if (host_ == nullptr) rt::Raise(rt::err::kObjectNotSet);
    return *host_;
  }
  // For designers only.
  void AttachPage(PageHost* host, std::function<TextBox&(std::string_view)> boxes) {
    host_ = host;
    boxes_ = std::move(boxes);
  }

 private:
  PageHost* host_ = nullptr;
  std::function<TextBox&(std::string_view)> boxes_;
};

// -------------------------------------------------------------- The host
class PIK_API ControlHost {
 public:
  virtual ~ControlHost() = default;

  // Modal; returns when closed. No title of the caller's.
  virtual void MsgBox(const rt::Text& prompt, rt::Int16 style) = 0;

  // The one instance of a form class on this user-interface thread, made by
  // `make` on first use. Making it does not load it.
  virtual Form& SharedForm(std::string_view key, const std::function<std::unique_ptr<Form>()>& make) = 0;
  // Builds the window from the design and raises Load; an error that the
  // handler lets through reaches the caller, the form staying loaded.
  virtual void Load(Form& form) = 0;
  // Shows a loaded form and raises Activate; with kModal, returns once the
  // form is hidden or unloaded.
  virtual void Show(Form& form, rt::Int16 style) = 0;
  // Raises Unload (cancel 0); unless the handler sets cancel, destroys the
  // window. Unloading a form that is not loaded does nothing.
  virtual void Unload(Form& form) = 0;

  // Where recordsets come from on this platform.
  virtual DataAccess& Data() = 0;
};

}  // namespace host
