#include <gtest/gtest.h>

#include <optional>

#include "runtime/rt.h"
#include "tests/error_of.h"

namespace {

using pik_test::ErrorOf;

TEST(Runtime, BooleansAreSixteenBitAllOnesForTrue) {
  static_assert(sizeof(rt::Boolean) == 2);
  EXPECT_EQ(rt::ToBoolean(true), -1);
  EXPECT_EQ(rt::ToBoolean(false), 0);
}

TEST(Runtime, ErrorsCarryNumberAndStandardDescription) {
  struct Case { int number; const char16_t* description; } cases[] = {
      {6, u"Overflow"}, {9, u"Subscript out of range"}, {13, u"Type mismatch"},
      {91, u"Object variable or With block variable not set"}};
  for (const Case& c : cases) {
    rt::Error e(c.number);
    EXPECT_EQ(e.Number(), c.number);
    EXPECT_EQ(e.Description(), c.description);
  }
}

TEST(Runtime, Int16ConversionsAndIncrementsOverflowInsteadOfWrapping) {
  EXPECT_EQ(rt::CInt16(32767), 32767);
  EXPECT_EQ(rt::CInt16(-32768), -32768);
  EXPECT_EQ(ErrorOf([] { rt::CInt16(32768); }), 6);
  EXPECT_EQ(ErrorOf([] { rt::CInt16(-32769); }), 6);
  EXPECT_EQ(ErrorOf([] { rt::Inc(32767); }), 6);
  EXPECT_EQ(rt::Inc(-1), 0);
}

TEST(Runtime, Int16LoopOverflowsAfterItsLastPassAt32767) {
  int passes = 0;
  EXPECT_EQ(ErrorOf([&] { rt::ForInt16(32765, 32767, [&](rt::Int16) { ++passes; }); }), 6);
  EXPECT_EQ(passes, 3);  // every pass ran before the increment failed
  passes = 0;
  rt::ForInt16(1, 0, [&](rt::Int16) { ++passes; });
  EXPECT_EQ(passes, 0);
}

TEST(Runtime, DynamicArrayBoundsAndResizing) {
  rt::DynArray<rt::Text> a;
  EXPECT_FALSE(a.IsCreated());
  EXPECT_EQ(ErrorOf([&] { a.UBound(); }), 9);
  EXPECT_EQ(ErrorOf([&] { (void)a[0]; }), 9);

  a.ReDimPreserve(2);
  a[0] = u"x";
  a[2] = u"z";
  a.ReDimPreserve(4);  // grows: kept, new elements empty
  EXPECT_EQ(a.UBound(), 4);
  EXPECT_EQ(a[2], u"z");
  EXPECT_EQ(a[4], u"");
  a.ReDimPreserve(1);  // shrinks: elements above the bound are gone
  EXPECT_EQ(a.UBound(), 1);
  EXPECT_EQ(ErrorOf([&] { (void)a[2]; }), 9);
  EXPECT_EQ(ErrorOf([&] { (void)a[-1]; }), 9);

  // A bad bound fails before anything changes.
  EXPECT_EQ(ErrorOf([&] { a.ReDimPreserve(-1); }), 9);
  EXPECT_EQ(a.UBound(), 1);
  EXPECT_EQ(a[0], u"x");

  a.ReDim(3);  // without keeping
  EXPECT_EQ(a[0], u"");
  rt::DynArray<rt::Int16> n;
  n.ReDimPreserve(1);
  EXPECT_EQ(n[1], 0);
}

TEST(Runtime, TextToLongRoundsHalfToEvenAndChecks) {
  struct Case { const char16_t* text; std::optional<int> value; std::optional<int> error; } cases[] = {
      {u"975", 975, {}},        {u"-15", -15, {}},      {u" 42 ", 42, {}},
      {u"+7", 7, {}},           {u"2.5", 2, {}},        {u"3.5", 4, {}},
      {u"-2.5", -2, {}},        {u"2.51", 3, {}},       {u"1e3", 1000, {}},
      {u".5", 0, {}},           {u"2147483647", 2147483647, {}},
      {u"2147483648", {}, 6},   {u"1e400", {}, 6},      {u"", {}, 13},
      {u" ", {}, 13},           {u"abc", {}, 13},       {u"12abc", {}, 13},
      {u"1,5", {}, 13},         {u"B||5", {}, 13},      {u"-", {}, 13},
      {u"1e", {}, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.text));
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { rt::TextToLong(c.text); }), c.error);
    } else {
      EXPECT_EQ(rt::TextToLong(c.text), *c.value);
    }
  }
}

TEST(Runtime, TextToSingleAndInt16) {
  EXPECT_FLOAT_EQ(rt::TextToSingle(u"7000"), 7000.0f);
  EXPECT_FLOAT_EQ(rt::TextToSingle(u"-0.25"), -0.25f);
  EXPECT_EQ(ErrorOf([] { rt::TextToSingle(u"1e39"); }), 6);
  EXPECT_EQ(ErrorOf([] { rt::TextToSingle(u"wide"); }), 13);
  EXPECT_EQ(rt::TextToInt16(u"5000"), 5000);
  EXPECT_EQ(rt::TextToInt16(u"-32768"), -32768);
  EXPECT_EQ(ErrorOf([] { rt::TextToInt16(u"32768"); }), 6);
  EXPECT_EQ(ErrorOf([] { rt::TextToInt16(u""); }), 13);
}

TEST(Runtime, TextHelpers) {
  EXPECT_EQ(rt::IntToText(-15), u"-15");
  EXPECT_EQ(rt::IntToText(0), u"0");
  EXPECT_EQ(rt::Trim(u"  a b  "), u"a b");
  EXPECT_EQ(rt::Trim(u"\ta\t"), u"\ta\t");  // only blanks are trimmed
  EXPECT_EQ(rt::Trim(u"   "), u"");
  EXPECT_EQ(rt::UCase(u"code_é1"), u"CODE_É1");
  EXPECT_EQ(rt::InStrText(u"Code||975", u"||"), 5);
  EXPECT_EQ(rt::InStrText(u"Code", u"||"), 0);
  EXPECT_EQ(rt::InStrText(u"aXb", u"xB"), 2);  // letter case ignored
  EXPECT_EQ(rt::InStrText(u"", u"||"), 0);
}

TEST(Runtime, Utf8RoundTripIncludingSurrogatePairs) {
  const std::string s = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8D\x92";  // "Grüße 🍒"
  rt::Text t = rt::FromUtf8(s);
  EXPECT_EQ(t.size(), 8u);
  EXPECT_EQ(rt::ToUtf8(t), s);
  EXPECT_EQ(rt::FromUtf8("\xFF" "a"), u"\uFFFD" u"a");  // bad bytes never crash
}

}  // namespace
