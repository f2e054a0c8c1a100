// Runs the query over the application's connection and fills the list.
#include <vector>

#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace dialog {

namespace {
constexpr char16_t kOpenFailed[] =
    u"Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char16_t kNoHeaders[] = u"Atleast one Column Header must be initialised";
}  // namespace

void FrmPik::FillList() {
  std::unique_ptr<host::Recordset> rs;
  p_bOpenFailed = rt::False;

  // Open-failure path: the error's own text is not shown, and nothing of the
  // dialog is touched.
  try {
    rs = host_.Data().CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(mSQL, mConn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  } catch (...) {
    rs.reset();
    p_bOpenFailed = rt::True;
    host_.MsgBox(kOpenFailed, host::kMsgOkOnly);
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
    rt::ForInt16(firstNamed, p_iMaxCols, [&](rt::Int16 j) {
      list.ColumnHeadersAdd(rt::UCase(fields.Item(j).Name()), 0);
    });

    if (rs->RecordCount() == 0) {
      p_bEmptyList = rt::True;
      m_bPikCanceled = rt::False;
    } else {
      p_bEmptyList = rt::False;
      rs->MoveFirst();
      const rt::Int16 n = rt::CInt16(static_cast<std::int64_t>(rs->RecordCount()) - 1);
      // Every text of a record is read before its item is added, so a failing
      // read never leaves a half-filled row.
      // The buffers keep their room from record to record.
      std::vector<rt::Text> row(static_cast<std::size_t>(p_iMaxCols > 0 ? p_iMaxCols + 1 : 1));
      std::optional<rt::Text> first;
      rt::ForInt16(0, n, [&](rt::Int16) {
        rt::ForInt16(1, p_iMaxCols, [&](rt::Int16 k) {
          fields.Item(k).ReadValue(row[static_cast<std::size_t>(k)]);  // a null reads as empty
        });
        if (!first) first.emplace();
        if (!fields.Item(0).ReadValue(*first)) first.reset();
        host::ListItem item = list.ListItemsAdd(first);
        rt::ForInt16(1, p_iMaxCols,
                     [&](rt::Int16 k) { item.SubItems(k, row[static_cast<std::size_t>(k)]); });
        rs->MoveNext();
      });
    }

    rs->Close();
    rs.reset();
    mConn.reset();
  } catch (...) {
    rt::Error e = rt::CurrentError();
    rs.reset();  // dropped without Close
    mConn.reset();
    host_.MsgBox(rt::IntToText(e.Number()) + e.Description(), host::kMsgCritical);
  }
}

}  // namespace dialog
