// The list's filter edited by what is typed or pasted together: one edit
// at the cursor, each word searched for once, and a bound on its length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/list_view.h"

namespace {

// Each test starts from a fresh list of three names and checks which rows its filter leaves. A row
// stays only if it holds every word, so the order of the rows added here matters: "cherry pie" is
// row 2.
terminal::List Names() {
  host::ControlDesign d;
  d.name = "lstNames";
  terminal::List list(d);
  list.ColumnHeadersAdd(u"Name", 1500);
  for (const char16_t* name : {u"apple pie", u"banana", u"cherry pie"}) list.ListItemsAdd(rt::Text(name));
  return list;
}

TEST(FilterEdit, TextGoesInAtTheCursorAsOneEdit) {
  terminal::List list = Names();
  list.InsertFilter(U"pie");
  list.MoveFilterCursor(0);
  list.InsertFilter(U"ch ");
  EXPECT_TRUE(list.Filter() == U"ch pie");
  EXPECT_EQ(list.FilterCursor(), 3U);
  EXPECT_EQ(list.Shown(), 1);
  // The first row shown is row 2 of the whole list: "apple pie" holds "pie" but not "ch".
  EXPECT_EQ(list.RowAt(0), 2);
}

TEST(FilterEdit, EachWordIsSearchedForOnceInTheOrderItFirstComes) {
  terminal::List list = Names();
  // Words are compared with case folded, and the double blank yields no empty word.
  list.InsertFilter(U"Pie pie  cherry PIE");
  EXPECT_EQ(list.FilterWordsUtf8(), (std::vector<std::string>{"pie", "cherry"}));
  EXPECT_EQ(list.Shown(), 1);
}

TEST(FilterEdit, WhatGoesPastTheLongestFilterIsLeftOut) {
  terminal::List list = Names();
  list.InsertFilter(std::u32string(terminal::kLongestFilter - 1, U'x'));
  // One place is left, so the edit is cut, not refused: y goes in, z does not.
  list.InsertFilter(U"yz");
  EXPECT_EQ(list.Filter().size(), terminal::kLongestFilter);
  EXPECT_EQ(list.Filter().back(), U'y');
  EXPECT_EQ(list.FilterCursor(), terminal::kLongestFilter);
  list.InsertFilter(U"z");
  EXPECT_EQ(list.Filter().size(), terminal::kLongestFilter);
  EXPECT_EQ(list.Shown(), 0);
}

}  // namespace
