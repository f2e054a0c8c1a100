/*
 * Runs a pick from load to choice. Form_Load sizes the window from the text fields the control
 * wrote, then fills the list; OK, a double-click or Enter clears the cancel flag and hides the
 * window, while Cancel sets it. The control reads the flag and the selected row before it unloads
 * the form.
 */
#include "dialog/frm_pik.h"

namespace dialog {

const host::FormDesign& FrmPikDesign() {
  static const host::FormDesign design = [] {
    host::FormDesign d;
    d.caption = u"Select From List";
    d.clientWidth = 5910;
    d.clientHeight = 6480;
    d.borderStyle = 3;
    d.minButton = d.maxButton = false;
    d.showInTaskbar = false;
    d.startUpPosition = 1;
    host::ControlDesign list{host::ControlKind::kListView, "lstPik", 0, 0, 5895, 6135};
    list.tabIndex = 0;
    list.font = {"Arial", 9.75f, 400, false, false, false, 0};
    host::ControlDesign ok{host::ControlKind::kCommandButton, "cmdOk", 3840, 6135, 975, 350, u"&Ok"};
    ok.tabIndex = 1;
    ok.isDefault = true;
    host::ControlDesign cancel{host::ControlKind::kCommandButton, "cmdCancel", 4920, 6135, 975, 350, u"&Cancel"};
    cancel.tabIndex = 2;
    cancel.isCancel = true;
    d.controls = {list, ok, cancel};
    return d;
  }();
  return design;
}

FrmPik& FrmPik::Shared(host::ControlHost& host) {
  return static_cast<FrmPik&>(host.SharedForm("frmPIK", [&host] { return std::make_unique<FrmPik>(host); }));
}

const host::FormDesign& FrmPik::Design() const { return FrmPikDesign(); }

void FrmPik::PikHeaders(rt::Int16 iIdx, const rt::Text& vNewValue) {
  // Resizes to iIdx as the upper bound, so columns must come in ascending order: column 1 after
  // column 3 would drop 2 and 3.
  m_aPikHeaders.ReDimPreserve(iIdx);
  m_aPikHeaders[iIdx] = vNewValue;
}

// ------------------------------------------------------------------ events

void FrmPik::Form_Load() {
  host::Window& me = Me();
  host::ListView& list = lstPik();
  host::ControlGeometry& ok = me.Control("cmdOk");
  host::ControlGeometry& cancel = me.Control("cmdCancel");

  me.SetWidth(rt::TextToSingle(m_iWidth));
  me.SetHeight(rt::TextToSingle(m_iHeight));
  me.SetCaption(m_sCaption);
  // The outer width, not the inner one: the list's right edge lies under the
  // window's right border.
  list.SetWidth(rt::TextToSingle(m_iWidth));
  float h = ok.Height();
  // With an inner height of 6000 and 350-high buttons the list gets 5650 and the buttons span 5670
  // to 6020; the last SetHeight adds the missing 20.
  list.SetHeight(me.ScaleHeight() - h);
  ok.SetTop(list.Height() + list.Top() + 20);
  cancel.SetTop(list.Height() + list.Top() + 20);
  float w = ok.Width();
  ok.SetLeft(me.ScaleWidth() - 2 * w - 20);
  w = ok.Width();
  cancel.SetLeft(me.ScaleWidth() - w);
  me.SetHeight(me.Height() + 20);

  // Must precede FillList, which clears the flag for an empty result so that ShowPik reports an
  // empty list, not a plain cancel.
  PikCanceled(rt::True);
  FillList();
}

void FrmPik::Form_Activate() {
  if (p_bEmptyList == rt::True) {
    rt::Int16 cancel = 1;
    Form_Unload(cancel);
  }
}

void FrmPik::Form_Unload(rt::Int16& cancel) {
  (void)cancel;  // left as it came: a host unload always goes ahead
  // Drops this cycle's descriptors so that they don't reach the next one. The buttons call this
  // directly: the window is hidden but stays loaded, and ShowPik can still read the selected row.
  m_aPikHeaders.ReDim(0);
  Me().Hide();
}

void FrmPik::cmdOk_Click() {
  PikCanceled(rt::False);
  rt::Int16 cancel = 1;
  Form_Unload(cancel);
}

void FrmPik::cmdCancel_Click() {
  PikCanceled(rt::True);
  rt::Int16 cancel = 1;
  Form_Unload(cancel);
}

void FrmPik::lstPik_DblClick() { cmdOk_Click(); }

void FrmPik::lstPik_KeyDown(rt::Int16& keyCode, rt::Int16& shift) {
  (void)shift;  // Enter counts with Shift or Ctrl held too
  if (keyCode == 13) cmdOk_Click();
}

// Names must match those in FrmPikDesign; other controls' clicks are ignored.
void FrmPik::Click(std::string_view control) {
  if (control == "cmdOk") cmdOk_Click();
  else if (control == "cmdCancel") cmdCancel_Click();
}

void FrmPik::DblClick(std::string_view control) {
  if (control == "lstPik") lstPik_DblClick();
}

void FrmPik::KeyDown(std::string_view control, rt::Int16& keyCode, rt::Int16& shift) {
  if (control == "lstPik") lstPik_KeyDown(keyCode, shift);
}

}  // namespace dialog
