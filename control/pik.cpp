#include "control/pik.h"

#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace control {

namespace {
constexpr char16_t kCancelledAccess[] = u"Cannot access value if PIK is cancelled";
constexpr char16_t kObjectNotSet[] = u"Object Variable not set.";
}  // namespace

Pik::Pik(host::ControlHost& host, host::ControlSite& site) : host_(host), site_(site) {
  Initialize();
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
  try {
    dlg = &dialog::FrmPik::Shared(host_);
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
    rt::Error e = rt::CurrentError();
    // An error ends the cycle as a cancel: no row was chosen, so the caller
    // must not read one.
    result = rt::False;
    m_bCancel = rt::True;
    host_.MsgBox(e.Number() == rt::err::kObjectNotSet
                     ? rt::Text(kObjectNotSet)
                     : rt::IntToText(e.Number()) + u"-" + e.Description(),
                 host::kMsgOkOnly);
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
  site_.PropertyChanged("Caption");
}

}  // namespace control
