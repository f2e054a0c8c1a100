#include "control/pik.h"

#include <iterator>

#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace control {

namespace {
constexpr char16_t kCancelledAccess[] = u"Cannot access value if PIK is cancelled";
constexpr char16_t kObjectNotSet[] = u"Object Variable not set.";
// LastFailure of a cycle that could not start because another held the
// dialog: nothing was raised, so it has no number of its own.
constexpr std::int32_t kNoErrorRaised = 0;
constexpr char16_t kDialogBusy[] = u"Another pick cycle is using the dialog.";
}  // namespace

const host::FaceDesign& PikFaceDesign() {
  static const host::FaceDesign design{
      0xFFFF80, 1050, 465, {"PropPik"}, {{"lblPik", u"PIK", 0xFFFF80, 45, 105, 315, 195, true}}};
  return design;
}

Pik::Pik(host::ControlHost& host, host::ControlSite& site) : host_(host), site_(site) {
  Initialize();
  site_.Attach(*this);
}

// A new control has the sizes' defaults and empty texts.
void Pik::Initialize() {
  m_iPikHeight = Stored(StoredId::kPikHeight).int16Default;
  m_iPikWidth = Stored(StoredId::kPikWidth).int16Default;
  m_bHeadersAdded = rt::False;
}

// ------------------------------------------------------------- pick cycle

void Pik::ActiveConnection(host::ConnectionRef AdoConnection) { m_oConn = std::move(AdoConnection); }

void Pik::AddHeader(rt::Int16 iCol, const rt::Text& sHeader, rt::Int16 iColWidth) {
  // Both arrays keep the same bounds; a bad index fails the first resize
  // before anything has changed.
  m_aHeaderText.ReDimPreserve(iCol);
  m_aHeaderWidth.ReDimPreserve(iCol);
  m_aHeaderText[iCol] = sHeader;
  m_aHeaderWidth[iCol] = iColWidth;
  m_bHeadersAdded = rt::True;
}

rt::Boolean Pik::ShowPik() {
  rt::Boolean result = rt::False;
  dialog::FrmPik* dlg = nullptr;
  struct CycleMark {
    dialog::FrmPik* dlg = nullptr;
    ~CycleMark() {
      if (dlg) dlg->cycleOwner = nullptr;
    }
  } mark;
  try {
    dlg = &dialog::FrmPik::Shared(host_);
    if (dlg->cycleOwner != nullptr) {
      // Another cycle owns the dialog: this call is a failed pick and touches
      // nothing that cycle reads or writes. The fields of a control whose own
      // cycle is running belong to that cycle; another control ends as a
      // cancel, so that its caller reads no earlier outcome.
      if (dlg->cycleOwner != this) {
        m_bCancel = rt::True;
        m_bEmptyList = rt::False;
        m_failure = {dialog::PickStage::kCycle, rt::Error(kNoErrorRaised, kDialogBusy)};
      }
      return rt::False;
    }
    dlg->cycleOwner = this;
    mark.dlg = dlg;
    dlg->m_iHeight = rt::IntToText(m_iPikHeight);
    dlg->m_iWidth = rt::IntToText(m_iPikWidth);
    dlg->m_sCaption = m_sPikTitle;
    dlg->m_bHeaderInit = m_bHeadersAdded;
    dlg->mConn = m_oConn;

    result = rt::True;
    m_bCancel = rt::False;
    m_bEmptyList = rt::False;

    if (m_bHeadersAdded == rt::True) {
      rt::ForInt16(0, rt::CInt16(m_aHeaderText.UBound()), [&](rt::Int16 i) {
        dlg->PikHeaders(i, dialog::MakeHeaderDescriptor(m_aHeaderText[i], m_aHeaderWidth[i]));
      });
    }
    dlg->mSQL = PikSQL();

    host_.Load(*dlg);
    m_failure = dlg->p_fillFailure;
    // A failed open has already been reported; the cycle ends as a cancel
    // instead of showing an empty list.
    if (dlg->p_bEmptyList == rt::False && dlg->p_bOpenFailed == rt::False) host_.Show(*dlg, host::kModal);

    if (dlg->PikCanceled() == rt::True) {
      m_bCancel = rt::True;
      result = rt::False;
      // A failure that came before is what the cancel answered.
      if (m_failure.stage == dialog::PickStage::kNone) m_failure.stage = dialog::PickStage::kUser;
    } else {
      m_bEmptyList = dlg->p_bEmptyList;
      m_aSelText.ReDim(dlg->p_iMaxCols);
      if (m_bEmptyList == rt::True) {
        m_bCancel = rt::True;
      } else {
        host::ListItem item = dlg->lstPik().SelectedItem();
        m_aSelText[0] = rt::Trim(item.Text());
        rt::ForInt16(1, dlg->p_iMaxCols, [&](rt::Int16 i) { m_aSelText[i] = rt::Trim(item.ListSubItems(i)); });
      }
    }
    host_.Unload(*dlg);
  } catch (...) {
    const rt::Error e = rt::CurrentError();
    // An error ends the cycle as a cancel: no row was chosen, so the caller
    // must not read one. Nothing here may fail in turn: without memory for
    // the message the cycle still ends so, only without it.
    result = rt::False;
    m_bCancel = rt::True;
    m_failure = {dialog::PickStage::kCycle, e};
    try {
      host_.MsgBox(e.Number() == rt::err::kObjectNotSet ? rt::Text(kObjectNotSet)
                                                        : rt::IntToText(e.Number()) + u"-" + e.Description(),
                   host::kMsgOkOnly);
    } catch (...) {
    }
    if (dlg != nullptr) {
      try {
        host_.Unload(*dlg);
      } catch (...) {
        // Nothing more can be done for a dialog that refuses to unload; the
        // caller still gets its answer.
      }
    }
  }
  return result;
}

const rt::Text& Pik::SelectedText(rt::Int16 iCol) {
  if (m_bCancel == rt::False) return m_aSelText[iCol];
  host_.MsgBox(kCancelledAccess, host::kMsgOkOnly);
  static const rt::Text kNothing;
  return kNothing;
}

// ------------------------------------------------------- stored properties

// Each stored property's field and setter, in the table's order.
struct Pik::Binding {
  rt::Text Pik::*text = nullptr;
  rt::Int16 Pik::*int16 = nullptr;
  void (Pik::*setText)(const rt::Text&) = nullptr;
  void (Pik::*setInt16)(rt::Int16) = nullptr;

  static constexpr Binding Text(rt::Text Pik::*field, void (Pik::*setter)(const rt::Text&)) {
    return {field, nullptr, setter, nullptr};
  }
  static constexpr Binding Int16(rt::Int16 Pik::*field, void (Pik::*setter)(rt::Int16)) {
    return {nullptr, field, nullptr, setter};
  }
};

const Pik::Binding& Pik::BindingOf(StoredId id) {
  static constexpr Binding kBindings[] = {
      Binding::Text(&Pik::m_sPikSQL, &Pik::PikSQL),       Binding::Int16(&Pik::m_iPikHeight, &Pik::PikHeight),
      Binding::Int16(&Pik::m_iPikWidth, &Pik::PikWidth),  Binding::Text(&Pik::m_sPikTitle, &Pik::PikTitle),
      Binding::Text(&Pik::m_sFaceCaption, &Pik::Caption),
  };
  static_assert(std::size(kBindings) == kStoredCount, "one binding per stored property");
  static_assert(
      [] {
        for (std::size_t i = 0; i < kStoredCount; ++i)
          if ((kBindings[i].text != nullptr) != (kStoredProperties[i].type == StoredType::kText)) return false;
        return true;
      }(),
      "a binding's kind differs from its property's type");
  return kBindings[static_cast<std::size_t>(id)];
}

rt::Variant Pik::StoredValue(StoredId id) const {
  const Binding& b = BindingOf(id);
  if (b.text) return this->*b.text;
  return this->*b.int16;
}

void Pik::SetStoredValue(StoredId id, const rt::Variant& vNewValue) {
  const Binding& b = BindingOf(id);
  if (b.text) (this->*b.setText)(rt::CStr(vNewValue));
  else (this->*b.setInt16)(rt::CInt16(vNewValue));
}

void Pik::LoadStoredValue(StoredId id, const rt::Variant& value) {
  if (Stored(id).readThroughSetter) return SetStoredValue(id, value);
  const Binding& b = BindingOf(id);
  if (b.text) this->*b.text = rt::CStr(value);
  else this->*b.int16 = rt::CInt16(value);
}

// Signed comparisons, the lower bound first.
rt::Int16 Pik::Clamped(StoredId id, rt::Int16 v) {
  const Clamp& c = *Stored(id).clamp;
  if (v < c.min) return c.min;
  if (v > c.max) return c.max;
  return v;
}

void Pik::PikTitle(const rt::Text& vNewValue) {
  m_sPikTitle = vNewValue;
  site_.PropertyChanged(Stored(StoredId::kPikTitle).name);
}

void Pik::PikSQL(const rt::Text& vNewValue) {
  m_sPikSQL = vNewValue;
  site_.PropertyChanged(Stored(StoredId::kPikSQL).name);
}

void Pik::PikHeight(rt::Int16 vNewValue) {
  m_iPikHeight = Clamped(StoredId::kPikHeight, vNewValue);
  site_.PropertyChanged(Stored(StoredId::kPikHeight).name);
}

void Pik::PikWidth(rt::Int16 vNewValue) {
  m_iPikWidth = Clamped(StoredId::kPikWidth, vNewValue);
  site_.PropertyChanged(Stored(StoredId::kPikWidth).name);
}

void Pik::Caption(const rt::Text& vNewValue) {
  m_sFaceCaption = vNewValue;
  if (host::Face* face = site_.GetFace()) {
    host::Label& label = face->FaceLabel("lblPik");
    label.SetCaption(u"PIK: " + vNewValue);
    FitToLabel(*face);
  }
  site_.PropertyChanged(Stored(StoredId::kCaption).name);
}

// ------------------------------------------------------ container events

void Pik::ReadProperties(host::PropertyBag& PropBag) {
  // Stored sizes are taken as they stand, unclamped; a size that is no
  // 16-bit integer stops the read at its entry.
  for (const StoredProperty& p : kStoredProperties)
    LoadStoredValue(IdOf(p), PropBag.ReadProperty(p.bagKey, p.Default()));
}

void Pik::WriteProperties(host::PropertyBag& PropBag) {
  for (const StoredProperty& p : kStoredProperties)
    PropBag.WriteProperty(p.bagKey, StoredValue(IdOf(p)), p.Default());
}

void Pik::Resize() {
  if (host::Face* face = site_.GetFace()) FitToLabel(*face);
}

void Pik::FitToLabel(host::Face& face) {
  host::Label& label = face.FaceLabel("lblPik");
  label.SetTop(0);
  label.SetLeft(0);
  face.SetHeight(label.Height());
  face.SetWidth(label.Width());
}

}  // namespace control
