// Runs the query over the application's connection and fills the list.
#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace dialog {

namespace {
constexpr char16_t kOpenFailed[] = u"Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char16_t kNoHeaders[] = u"Atleast one Column Header must be initialised";

// Shows a message if it can be shown at all: without memory for it, the
// failure still ends as it must, only without its message.
void TryMsgBox(host::ControlHost& host, const char16_t* prompt, rt::Int16 style) noexcept {
  try {
    host.MsgBox(prompt, style);
  } catch (...) {
  }
}
}  // namespace

void FrmPik::FillList() {
  std::unique_ptr<host::Recordset> rs;
  p_bOpenFailed = rt::False;
  p_fillFailure = {};
  // Whether the rows are being counted and added: an overflow there is the
  // list's cut, not a header's.
  bool addingRows = false;

  // Open-failure path: the error's own text is not shown, and nothing of the
  // dialog is touched.
  try {
    rs = host_.Data().CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(mSQL, mConn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  } catch (...) {
    const rt::Error e = rt::CurrentError();
    rs.reset();
    p_bOpenFailed = rt::True;
    p_fillFailure = {PickStage::kQuery, e};
    TryMsgBox(host_, kOpenFailed, host::kMsgOkOnly);
    return;
  }

  // General failure path, from the open recordset to the end.
  try {
    host::ListView& list = lstPik();
    list.ListItemsClear();

    host::Fields& fields = rs->GetFields();
    const std::int32_t c = fields.Count();
    rt::Int16 u = 0;
    if (m_bHeaderInit == rt::True) {
      u = rt::CInt16(m_aPikHeaders.UBound());
      p_iMaxCols = u > c ? u : rt::CInt16(static_cast<std::int64_t>(c) - 1);
    } else {
      host_.MsgBox(kNoHeaders, host::kMsgOkOnly);
      p_iMaxCols = rt::CInt16(static_cast<std::int64_t>(c) - 1);
    }

    // Descriptor columns first, then zero-width columns named after the
    // remaining fields; their texts still reach the chosen row.
    rt::Int16 firstNamed = 0;
    if (m_bHeaderInit == rt::True) {
      rt::ForInt16(0, u, [&](rt::Int16 i) {
        HeaderColumn col = ParseHeaderDescriptor(m_aPikHeaders[i]);
        list.ColumnHeadersAdd(col.text, static_cast<float>(col.width));
      });
      firstNamed = rt::Inc(u);
    }
    rt::ForInt16(firstNamed, p_iMaxCols,
                 [&](rt::Int16 j) { list.ColumnHeadersAdd(rt::UCase(fields.Item(j).Name()), 0); });

    if (rs->RecordCount() == 0) {
      p_bEmptyList = rt::True;
      m_bPikCanceled = rt::False;
    } else {
      p_bEmptyList = rt::False;
      addingRows = true;
      rs->MoveFirst();
      const rt::Int16 n = rt::CInt16(static_cast<std::int64_t>(rs->RecordCount()) - 1);
      // Each record is read whole before its item is added, so a failing
      // read never leaves a half-filled item; the list shows the record as
      // the data access holds it, a column past its fields empty. A record's
      // texts are those of fields 1 to p_iMaxCols, then field 0: when that
      // reaches a field that is not there, its read fails before the item.
      const std::int32_t missing = c == 0 ? (p_iMaxCols >= 1 ? 1 : 0) : (p_iMaxCols >= c ? c : -1);
      rt::ForInt16(0, n, [&](rt::Int16) {
        if (missing >= 0) (void)fields.Item(static_cast<rt::Int16>(missing));
        list.ListItemsAddRecord(rs->CurrentRecord());
        rs->MoveNext();
      });
    }

    rs->Close();
    rs.reset();
    mConn.reset();
  } catch (...) {
    const rt::Error e = rt::CurrentError();
    p_fillFailure = {addingRows && e.Number() == rt::err::kOverflow ? PickStage::kListCut : PickStage::kList, e};
    // The message first, while the recordset and the connection are still
    // held; then they are let go (the recordset without Close).
    try {
      host_.MsgBox(rt::IntToText(e.Number()) + e.Description(), host::kMsgCritical);
    } catch (...) {
      // No memory for the message: the failure ends the fill all the same.
    }
    rs.reset();
    mConn.reset();
  }
}

}  // namespace dialog
