#include "control/pik.h"

#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace control {

namespace {
constexpr char16_t kCancelledAccess[] = u"Cannot access value if PIK is cancelled";
constexpr char16_t kObjectNotSet[] = u"Object Variable not set.";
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

void Pik::Initialize() {
  m_iPikHeight = 5000;
  m_iPikWidth = 5000;
  m_iDefHeight = 5000;
  m_iDefWidth = 5000;
  m_iMaxHeight = 8000;
  m_iMaxWidth = 10000;
  m_iMinHeight = 5000;
  m_iMinWidth = 7000;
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
    // A failed open has already been reported; the cycle ends as a cancel
    // instead of showing an empty list.
    if (dlg->p_bEmptyList == rt::False && dlg->p_bOpenFailed == rt::False)
      host_.Show(*dlg, host::kModal);

    if (dlg->PikCanceled() == rt::True) {
      m_bCancel = rt::True;
      result = rt::False;
    } else {
      m_bEmptyList = dlg->p_bEmptyList;
      m_aSelText.ReDim(dlg->p_iMaxCols);
      if (m_bEmptyList == rt::True) {
        m_bCancel = rt::True;
      } else {
        host::ListItem item = dlg->lstPik().SelectedItem();
        m_aSelText[0] = rt::Trim(item.Text());
        rt::ForInt16(1, dlg->p_iMaxCols,
                     [&](rt::Int16 i) { m_aSelText[i] = rt::Trim(item.ListSubItems(i)); });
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
    try {
      host_.MsgBox(e.Number() == rt::err::kObjectNotSet
                       ? rt::Text(kObjectNotSet)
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

rt::Text Pik::SelectedText(rt::Int16 iCol) {
  if (m_bCancel == rt::False) return m_aSelText[iCol];
  host_.MsgBox(kCancelledAccess, host::kMsgOkOnly);
  return rt::Text();
}

// ------------------------------------------------------- stored properties

void Pik::PikTitle(const rt::Text& vNewValue) {
  m_sPikTitle = vNewValue;
  site_.PropertyChanged("PikTitle");
}

void Pik::PikSQL(const rt::Text& vNewValue) {
  m_sPikSQL = vNewValue;
  site_.PropertyChanged("PikSQL");
}

void Pik::PikHeight(rt::Int16 vNewValue) {
  if (vNewValue < m_iMinHeight) m_iPikHeight = m_iMinHeight;
  else if (vNewValue > m_iMaxHeight) m_iPikHeight = m_iMaxHeight;
  else m_iPikHeight = vNewValue;
  site_.PropertyChanged("PikHeight");
}

void Pik::PikWidth(rt::Int16 vNewValue) {
  if (vNewValue < m_iMinWidth) m_iPikWidth = m_iMinWidth;
  else if (vNewValue > m_iMaxWidth) m_iPikWidth = m_iMaxWidth;
  else m_iPikWidth = vNewValue;
  site_.PropertyChanged("PikWidth");
}

void Pik::Caption(const rt::Text& vNewValue) {
  m_sFaceCaption = vNewValue;
  if (host::Face* face = site_.GetFace()) {
    host::Label& label = face->FaceLabel("lblPik");
    label.SetCaption(u"PIK: " + vNewValue);
    FitToLabel(*face);
  }
  site_.PropertyChanged("Caption");
}

// ------------------------------------------------------ container events

namespace {
constexpr char16_t kDefaultTitle[] = u"Select from List";
}  // namespace

void Pik::ReadProperties(host::PropertyBag& PropBag) {
  // Stored sizes are taken as they stand, unclamped; a size that is no
  // 16-bit integer stops the read at its entry.
  m_sPikSQL = rt::CStr(PropBag.ReadProperty("PikSQL", rt::Text()));
  m_iPikHeight = rt::CInt16(PropBag.ReadProperty("PikHeight", m_iDefHeight));
  m_iPikWidth = rt::CInt16(PropBag.ReadProperty("PikWidth", m_iDefWidth));
  m_sPikTitle = rt::CStr(PropBag.ReadProperty("PikTitle", rt::Text(kDefaultTitle)));
  Caption(rt::CStr(PropBag.ReadProperty("Caption", rt::Text())));
}

void Pik::WriteProperties(host::PropertyBag& PropBag) {
  PropBag.WriteProperty("PikSQL", m_sPikSQL, rt::Text());
  PropBag.WriteProperty("PikHeight", m_iPikHeight, m_iDefHeight);
  PropBag.WriteProperty("PikWidth", m_iPikWidth, m_iDefWidth);
  PropBag.WriteProperty("PikTitle", m_sPikTitle, rt::Text(kDefaultTitle));
  PropBag.WriteProperty("Caption", m_sFaceCaption, rt::Text());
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
