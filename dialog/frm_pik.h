// The pick dialog: a modal window with the result list and OK / Cancel.
// One shared instance per user-interface thread; its fields outlive every
// unload, so the control writes them, loads, shows, reads and unloads.
#pragma once

#include "dialog/pick_failure.h"
#include "host/control_host.h"
#include "runtime/rt.h"

namespace dialog {

class FrmPik : public host::Form {
 public:
  explicit FrmPik(host::ControlHost& host) : host_(host) {}

  // The thread's shared instance, made on first use (not loaded).
  static FrmPik& Shared(host::ControlHost& host);

  // ---- public fields, written and read by the pick cycle
  rt::Text mSQL;
  rt::Text m_iHeight;  // size requests as decimal text, twips
  rt::Text m_iWidth;
  rt::Text m_sCaption;
  rt::Boolean m_bHeaderInit = rt::False;
  rt::Int16 p_iMaxCols = 0;
  host::ConnectionRef mConn;
  rt::Boolean p_bEmptyList = rt::False;
  // True when the last fill could not open the query. Without it the cycle's
  // outcome after a failed open would depend on what an earlier cycle left in
  // p_bEmptyList; with it the cycle ends as a cancel after the message.
  rt::Boolean p_bOpenFailed = rt::False;
  // What went wrong in the last fill, for the control's LastFailure: the
  // messages do not always show it (a failed open shows none of its own).
  PickFailure p_fillFailure;

  // The control whose pick cycle uses this dialog, or null. The dialog is
  // shared by every control on the thread, so a second cycle started from
  // inside the first (a timer, a message box's event) must not run on it.
  const void* cycleOwner = nullptr;

  // Write-only indexed property: the header descriptor of column iIdx.
  void PikHeaders(rt::Int16 iIdx, const rt::Text& vNewValue);
  rt::Boolean PikCanceled() const { return m_bPikCanceled; }
  void PikCanceled(rt::Boolean v) { m_bPikCanceled = v; }

  host::ListView& lstPik() const { return Me().List("lstPik"); }

  // The descriptors as they stand, for inspection.
  const rt::DynArray<rt::Text>& HeaderDescriptors() const { return m_aPikHeaders; }

  // ---- design and events
  const host::FormDesign& Design() const override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(rt::Int16& cancel) override;
  void Click(std::string_view control) override;
  void DblClick(std::string_view control) override;
  void KeyDown(std::string_view control, rt::Int16& keyCode, rt::Int16& shift) override;

  void cmdOk_Click();
  void cmdCancel_Click();
  void lstPik_DblClick();
  void lstPik_KeyDown(rt::Int16& keyCode, rt::Int16& shift);

 private:
  void FillList();

  host::ControlHost& host_;
  rt::DynArray<rt::Text> m_aPikHeaders;
  rt::Boolean m_bPikCanceled = rt::False;
};

// The dialog's design as the host builds it.
const host::FormDesign& FrmPikDesign();

}  // namespace dialog
