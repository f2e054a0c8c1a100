// The compact row store under the stored lists: what goes in comes back,
// unit for unit, whatever the shape of the rows, at a cost that follows the
// text.
#include <gtest/gtest.h>

#include <string>

#include "platform/common/list_store.h"
#include "platform/common/stored_list.h"
#include "runtime/record_store.h"
#include "tests/error_of.h"

namespace {

TEST(ListStore, CellsComeBackUnitForUnit) {
  platform::ListStore store;
  const rt::Text lone = rt::Text(u"x") + char16_t(0xDC01) + u"y" + char16_t(0xD83D);
  const rt::Text pair = u"Gr\u00FC\u00DFe \U0001F352";
  store.AddRow(lone);
  store.SetCell(0, 1, pair);
  store.SetCell(0, 3, u"three");  // skipping a cell: the row is written anew
  store.AddRowBytes("plain");
  store.SetCellBytes(1, 1, "\xED\xA0\x80");
  store.SetCell(0, 2, u"two");  // an earlier row changed after a later one
  EXPECT_EQ(store.CellText(0, 0), lone);
  EXPECT_EQ(store.CellText(0, 1), pair);
  EXPECT_EQ(store.CellText(0, 2), u"two");
  EXPECT_EQ(store.CellText(0, 3), u"three");
  EXPECT_EQ(store.CellText(0, 4), u"");  // never set
  EXPECT_EQ(store.CellText(1, 0), u"plain");
  EXPECT_EQ(store.CellText(1, 1), rt::Text(1, char16_t(0xD800)));
  EXPECT_EQ(pik_test::ErrorOf([&] { store.SetCell(1, 65535, u"x"); }), 6);
}

TEST(ListStore, RowsWiderThanAStorageBlockCostWhatTheirTextCosts) {
  // Rows of many cells with one of 70 KB: each later cell of such a row
  // once copied the whole row again.
  struct Shape {
    int rows, cells, wideCell;
  } shapes[] = {{10, 1000, 500}, {40, 2000, 3}, {3, 5, 0}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.rows) + " x " + std::to_string(s.cells));
    platform::ListStore store;
    const std::string wide(70000, 'w');
    std::size_t text = 0;
    for (int r = 0; r < s.rows; ++r) {
      const std::string first = "row " + std::to_string(r);
      store.AddRowBytes(first);
      text += first.size();
      for (int c = 1; c < s.cells; ++c) {
        const std::string cell = c == s.wideCell ? wide : "c" + std::to_string(c);
        store.SetCellBytes(r, c, cell);
        text += cell.size();
      }
    }
    EXPECT_LE(store.Bytes(), 3 * text + 64 * 1024);
    EXPECT_EQ(store.Cell(s.rows - 1, s.wideCell).size(), s.wideCell == 0 ? 5u : wide.size());
    EXPECT_EQ(store.Cell(s.rows - 1, s.cells - 1), "c" + std::to_string(s.cells - 1));
  }
}

TEST(ListStore, SmallListsTakeSmallStorage) {
  platform::ListStore store;
  for (int r = 0; r < 100; ++r) store.AddRowBytes("r" + std::to_string(r));
  EXPECT_LT(store.Bytes(), 4096u);
}

}  // namespace

namespace {

// Records as the data access reads them, shown by reference in a list.
TEST(StoredList, ShowsSharedRecordsAndCopiesThemBeforeAChange) {
  auto records = rt::RecordStore::Make(3);
  for (const char* code : {"A1", "B2", "C3"}) {
    records->BeginRecord();
    records->PutBytes(code);
    records->PutNull();
    records->PutBytes(std::string("name ") + code);
    records->EndRecord();
  }
  platform::StoredList list(host::ControlDesign{host::ControlKind::kListView, "lstPik", 0, 0, 100, 100});
  for (const char* title : {"Code", "Group", "Name", "Extra"}) list.ColumnHeadersAdd(rt::FromUtf8(title), 0);
  host::ListItem item = list.ListItemsAddRecord({records.get(), 0});
  item = list.ListItemsAddRecord({records.get(), 1});
  EXPECT_EQ(pik_test::ErrorOf([&] { list.ListItemsAddRecord({records.get(), 3}); }), 9);  // past the store
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.SharedRows(), 2);
  EXPECT_EQ(list.Cell(1, 0), u"B2");
  EXPECT_EQ(list.Cell(1, 1), u"");  // a null shows as empty
  EXPECT_EQ(item.ListSubItems(2), u"name B2");
  EXPECT_EQ(item.ListSubItems(3), u"");  // a column past the record's cells

  // A row of its own after them, a record again after that, then a change
  // to a shown record: only that one becomes a row of the list's own.
  host::ListItem added = list.ListItemsAdd(u"D4");
  EXPECT_EQ(added.Index(), 2);
  host::ListItem again = list.ListItemsAddRecord({records.get(), 0});
  EXPECT_EQ(again.Index(), 3);
  added.SubItems(2, u"name D4");
  item.SubItems(1, u"changed");
  records.reset();  // the list holds what it shows
  EXPECT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.SharedRows(), 2);
  EXPECT_EQ(list.Cell(0, 2), u"name A1");
  EXPECT_EQ(list.Cell(1, 0), u"B2");
  EXPECT_EQ(list.Cell(1, 1), u"changed");
  EXPECT_EQ(list.Cell(1, 2), u"name B2");
  EXPECT_EQ(list.Cell(2, 0), u"D4");
  EXPECT_EQ(list.Cell(2, 2), u"name D4");
  EXPECT_EQ(list.Cell(3, 0), u"A1");
  EXPECT_EQ(list.Cell(3, 2), u"name A1");
}

}  // namespace

namespace {

// The store every data access yields its records in: what goes in comes back
// from any record in any order, across its blocks, and a cell longer than a
// block costs what its text costs.
TEST(RecordStore, RecordsComeBackFromAnyPlace) {
  auto store = rt::RecordStore::Make(3);
  const std::string wide(3 * rt::RecordStore::kLargestBlock, 'w');
  constexpr int kRecords = 5000;
  auto cell = [&](int r, int k) {
    return r == 4321 && k == 2 ? wide : std::to_string(r) + "/" + std::to_string(k);
  };
  for (int r = 0; r < kRecords; ++r) {
    store->BeginRecord();
    store->PutBytes(cell(r, 0));
    if (r % 7 == 0) store->PutNull();
    else store->PutText(rt::FromUtf8(cell(r, 1)));
    store->PutBytes(cell(r, 2));
    store->EndRecord();
  }
  ASSERT_EQ(store->Count(), kRecords);
  std::string_view out;
  for (int r : {kRecords - 1, 0, 4321, 31, 32, 33, 4322, 2500, 2501, 7}) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(store->Cell(r, 0, out));
    EXPECT_EQ(out, cell(r, 0));
    EXPECT_EQ(store->Cell(r, 1, out), r % 7 != 0);
    if (r % 7 != 0) {
      EXPECT_EQ(out, cell(r, 1));
    }
    ASSERT_TRUE(store->Cell(r, 2, out));
    EXPECT_EQ(out, cell(r, 2));
    EXPECT_FALSE(store->Cell(r, 3, out));  // past the cells: empty
  }
  EXPECT_LE(store->Bytes(), 2 * wide.size() + 2 * kRecords * 16);
  EXPECT_EQ(pik_test::ErrorOf([&] { store->Cell(kRecords, 0, out); }), 9);
  // A record of another width is refused; one left half written is dropped.
  store->BeginRecord();
  store->PutBytes("half");
  EXPECT_EQ(pik_test::ErrorOf([&] { store->EndRecord(); }), 51);
  store->BeginRecord();
  for (const char* c : {"x", "y", "z"}) store->PutBytes(c);
  store->EndRecord();
  ASSERT_TRUE(store->Cell(kRecords, 2, out));
  EXPECT_EQ(out, "z");
  // Given back: the records before stay out of reach, the later ones not.
  store->ReleaseBefore(4000);
  EXPECT_EQ(pik_test::ErrorOf([&] { store->Cell(10, 0, out); }), 9);
  ASSERT_TRUE(store->Cell(4321, 2, out));
  EXPECT_EQ(out.size(), wide.size());
}

}  // namespace
