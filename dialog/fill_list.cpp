// Runs the query over the application's connection and fills the list.
#include <vector>

#include "dialog/frm_pik.h"
#include "dialog/header_descriptor.h"

namespace dialog {

namespace {
constexpr char16_t kOpenFailed[] =
    u"Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char16_t kNoHeaders[] = u"Atleast one Column Header must be initialised";

// One field's value of the current record, as the binding hands it out:
// bytes that stay valid until the record changes, or a text.
struct CellValue {
  std::string_view bytes;
  rt::Text text;
  bool asBytes = false;
  bool isNull = false;

  void Read(const host::Field& field) {
    asBytes = field.ReadBytes(bytes, isNull);
    if (!asBytes) isNull = !field.ReadValue(text);  // a null reads as empty
  }
};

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

  // Open-failure path: the error's own text is not shown, and nothing of the
  // dialog is touched.
  try {
    rs = host_.Data().CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(mSQL, mConn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  } catch (...) {
    rs.reset();
    p_bOpenFailed = rt::True;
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
      // read never leaves a half-filled row. The buffers keep their room from
      // record to record.
      std::vector<CellValue> row(static_cast<std::size_t>(p_iMaxCols > 0 ? p_iMaxCols + 1 : 1));
      std::optional<rt::Text> first;
      // When the columns are exactly the fields and the data access keeps
      // its records where the list can show them, the list shows them as
      // they are: the result is held once. Reading such records cannot fail,
      // so the row is whole or not there, as below.
      std::shared_ptr<const host::RecordStore> records =
          p_iMaxCols == static_cast<std::int64_t>(c) - 1 ? rs->Records() : nullptr;
      rt::ForInt16(0, n, [&](rt::Int16) {
        if (records != nullptr) {
          host::ListItem shown;
          if (list.ListItemsAddRecord(records, rs->CurrentRecord(), shown)) {
            rs->MoveNext();
            return;
          }
          records.reset();  // refused: the rows go as texts from here on
        }
        rt::ForInt16(1, p_iMaxCols, [&](rt::Int16 k) { row[static_cast<std::size_t>(k)].Read(fields.Item(k)); });
        CellValue& head = row[0];
        head.Read(fields.Item(0));
        host::ListItem item;
        if (head.asBytes) {
          item = list.ListItemsAddBytes(head.isNull ? std::nullopt : std::optional<std::string_view>(head.bytes));
        } else {
          // The text moves into the optional and back, keeping its room.
          if (!head.isNull) first = std::move(head.text);
          else first.reset();
          item = list.ListItemsAdd(first);
          if (first) head.text = std::move(*first);
        }
        rt::ForInt16(1, p_iMaxCols, [&](rt::Int16 k) {
          const CellValue& v = row[static_cast<std::size_t>(k)];
          if (v.asBytes) item.SubItemsBytes(k, v.bytes);
          else item.SubItems(k, v.text);
        });
        rs->MoveNext();
      });
    }

    rs->Close();
    rs.reset();
    mConn.reset();
  } catch (...) {
    const rt::Error e = rt::CurrentError();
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
