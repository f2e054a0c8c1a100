/*
 * Checks the runtime helpers against fixed expectations: 16-bit numbers, numbered errors,
 * resizable arrays, number parsing, and text case and encoding. Calls that must fail run in a
 * lambda under ErrorOf, whose result is compared with the error number: 6 for overflow, 9 for a
 * bad subscript, 13 for a type mismatch, 7 for lack of memory. Larger groups of inputs sit in
 * local tables, with SCOPED_TRACE naming the row that failed. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <optional>

#include "runtime/rt.h"
#include "tests/error_of.h"

namespace {

using pik_test::ErrorOf;

// With all sixteen bits set, a signed value reads as -1, not 1, so code that compares a Boolean
// with 1 would miss true.
TEST(Runtime, BooleansAreSixteenBitAllOnesForTrue) {
  static_assert(sizeof(rt::Boolean) == 2);
  EXPECT_EQ(rt::ToBoolean(true), -1);
  EXPECT_EQ(rt::ToBoolean(false), 0);
}

TEST(Runtime, ErrorsCarryNumberAndStandardDescription) {
  struct Case {
    int number;
    const char16_t* description;
  } cases[] = {{6, u"Overflow"},
               {9, u"Subscript out of range"},
               {13, u"Type mismatch"},
               {91, u"Object variable or With block variable not set"}};
  for (const Case& c : cases) {
    rt::Error e(c.number);
    EXPECT_EQ(e.Number(), c.number);
    EXPECT_EQ(e.Description(), c.description);
  }
}

// Both ends of the 16-bit range convert, and one step beyond either raises error 6. Plain wrapping
// would turn 32767 + 1 into -32768.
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
  // The passes see 32765, 32766 and 32767. The counter must then step to 32768 to leave the loop,
  // which does not fit, so a loop up to 32767 ends in error 6.
  EXPECT_EQ(ErrorOf([&] { rt::ForInt16(32765, 32767, [&](rt::Int16) { ++passes; }); }), 6);
  EXPECT_EQ(passes, 3);  // every pass ran before the increment failed
  passes = 0;
  // A start above the end runs no pass and raises nothing.
  rt::ForInt16(1, 0, [&](rt::Int16) { ++passes; });
  EXPECT_EQ(passes, 0);
}

// Bounds are inclusive and start at 0, so ReDimPreserve(2) gives the three elements 0 to 2. An
// array never sized has no bound to report, and even asking for it is error 9.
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

  // Unlike ReDimPreserve, ReDim drops the old elements: a[0] held "x" just before and is empty
  // now.
  a.ReDim(3);  // without keeping
  EXPECT_EQ(a[0], u"");
  rt::DynArray<rt::Int16> n;
  n.ReDimPreserve(1);
  EXPECT_EQ(n[1], 0);
}

// Each row sets either a value or an error, never both. Ties go to the even neighbour: 2.5 gives
// 2, 3.5 gives 4, .5 gives 0, while 2.51 is no tie and gives 3. A readable number outside the
// 32-bit range is error 6; text that is not wholly a number, such as "12abc" or "1e", is error 13.
TEST(Runtime, TextToLongRoundsHalfToEvenAndChecks) {
  struct Case {
    const char16_t* text;
    std::optional<int> value;
    std::optional<int> error;
  } cases[] = {{u"975", 975, {}},
               {u"-15", -15, {}},
               {u" 42 ", 42, {}},
               {u"+7", 7, {}},
               {u"2.5", 2, {}},
               {u"3.5", 4, {}},
               {u"-2.5", -2, {}},
               {u"2.51", 3, {}},
               {u"1e3", 1000, {}},
               {u".5", 0, {}},
               {u"2147483647", 2147483647, {}},
               {u"2147483648", {}, 6},
               {u"1e400", {}, 6},
               {u"", {}, 13},
               {u" ", {}, 13},
               {u"abc", {}, 13},
               {u"12abc", {}, 13},
               {u"1,5", {}, 13},
               {u"B||5", {}, 13},
               {u"-", {}, 13},
               {u"1e", {}, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.text));
    // The branch comes first because a row with an error has no value to dereference.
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
  // The largest float is about 3.4e38, so 1e39 is a valid number that does not fit: overflow, not
  // a type mismatch.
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
  // Positions count from 1: "Code" fills 1 to 4, so the bars start at 5. That leaves 0 free to
  // mean not found.
  EXPECT_EQ(rt::InStrText(u"Code||975", u"||"), 5);
  EXPECT_EQ(rt::InStrText(u"Code", u"||"), 0);
  EXPECT_EQ(rt::InStrText(u"aXb", u"xB"), 2);  // letter case ignored
  EXPECT_EQ(rt::InStrText(u"", u"||"), 0);
}

TEST(Runtime, Utf8RoundTripIncludingSurrogatePairs) {
  // The literal is split before the "e" because a hex escape takes every hex digit that follows;
  // unsplit, \x9F would swallow it.
  const std::string s =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x8D\x92";  // "Grüße 🍒"
  rt::Text t = rt::FromUtf8(s);
  // Six characters of one unit each, the blank included, plus a surrogate pair for the last one
  // make 8 units.
  EXPECT_EQ(t.size(), 8u);
  EXPECT_EQ(rt::ToUtf8(t), s);
  EXPECT_EQ(rt::FromUtf8("\xFF"
                         "a"),
            u"\uFFFD"
            u"a");  // bad bytes never crash
}

// The upper form must have as many units as the input. That is why the sharp s stays: its usual
// upper form "SS" would make the text longer.
TEST(Runtime, UpperCaseInEveryScriptKeepsTheLength) {
  struct Case {
    const char16_t* text;
    const char16_t* upper;
  } cases[] = {
      {u"code_\u00E91", u"CODE_\u00C91"},  // ASCII and Latin-1
      {u"\u00FF\u00F7", u"\u0178\u00F7"},  // y with diaeresis leaves Latin-1
      {u"\u03BA\u03C9\u03B4\u03B9\u03BA\u03CC\u03C2",
       u"\u039A\u03A9\u0394\u0399\u039A\u038C\u03A3"},             // Greek, final sigma
      {u"\u0438\u043C\u044F", u"\u0418\u041C\u042F"},              // Cyrillic
      {u"\uFF4E\uFF41\uFF4D\uFF45", u"\uFF2E\uFF21\uFF2D\uFF25"},  // full-width Latin
      {u"\u0561\u0562", u"\u0531\u0532"},                          // Armenian
      {u"\U00010428x", u"\U00010400X"},                            // Deseret, outside the BMP
      {u"stra\u00DFe", u"STRA\u00DFE"},                            // no one-to-one upper form: kept
      {u"\u540D\u524D 1", u"\u540D\u524D 1"},                      // no case at all
      {u"a\xD800"
       u"b\xDC00",
       u"A\xD800"
       u"B\xDC00"},  // lone surrogates stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.text));
    EXPECT_EQ(rt::UCase(c.text), c.upper);
  }
}

// Each row is checked in both directions. A lone surrogate takes three bytes, such as ED A0 80 for
// D800, while a real pair is joined into one four-byte character. Wtf8Length must agree with the
// size that ToWtf8 really produces.
TEST(Runtime, GeneralizedUtf8KeepsEveryUnit) {
  struct Case {
    const char* name;
    rt::Text text;
    std::string bytes;
  } cases[] = {
      {"lone high surrogate", rt::Text(u"a") + char16_t(0xD800) + u"b",
       "a\xED\xA0\x80"
       "b"},
      {"lone low surrogate at the end", rt::Text(u"x") + char16_t(0xDFFF), "x\xED\xBF\xBF"},
      {"low before high", rt::Text{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
      {"a real pair is one character", u"\U0001F352", "\xF0\x9F\x8D\x92"},
      {"plain text", u"Gr\u00FC\u00DFe",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rt::ToWtf8(c.text), c.bytes);
    EXPECT_EQ(rt::Wtf8Length(c.text), c.bytes.size());
    EXPECT_EQ(rt::FromWtf8(c.bytes), c.text);
    EXPECT_TRUE(rt::IsExactWtf8(c.bytes));
  }
  // UTF-8 proper has no form for a lone surrogate.
  EXPECT_EQ(rt::ToUtf8(rt::Text(u"a") + char16_t(0xD800)), "a\xEF\xBF\xBD");
  // Strict decoding rejects the three-byte form of a surrogate and puts one replacement character
  // for each of its bytes.
  EXPECT_EQ(rt::FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

// Bytes are exact only if decoding and encoding again gives the same bytes. The pair in two halves
// decodes without loss to one character, but that is written back in four bytes instead of six, so
// it is not exact either.
TEST(Runtime, BytesThatDoNotComeBackAsTheyAreAreNotExact) {
  struct Case {
    const char* name;
    std::string bytes;
    rt::Text text;
  } cases[] = {
      {"stray continuation byte", "a\x80", u"a\uFFFD"},
      {"cut sequence", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a pair written as two halves", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(rt::IsExactWtf8(c.bytes));
    EXPECT_EQ(rt::FromWtf8(c.bytes), c.text);
  }
  // Long ASCII runs around a character take the word-at-a-time path.
  const std::string longText = std::string(37, 'a') + "\xC3\xA9" + std::string(19, 'b');
  // Runs of 37 and 19 are odd, so neither divides evenly into words and leftover bytes occur on
  // both sides of the character.
  EXPECT_TRUE(rt::IsExactWtf8(longText));
  EXPECT_EQ(rt::ToWtf8(rt::FromWtf8(longText)), longText);
}

TEST(Runtime, ErrorsAreCopiedAndReportedWithoutTheHeap) {
  // The ready-made error 7, and what a handler makes of an allocation failure.
  EXPECT_EQ(rt::OutOfMemoryError().Number(), 7);
  EXPECT_EQ(rt::OutOfMemoryError().Description(), u"Out of memory");
  std::optional<rt::Error> caught;
  try {
    throw std::bad_alloc();
  } catch (...) {
    // CurrentError is called inside the handler, while the exception is still being handled; the
    // optional carries the result out.
    caught.emplace(rt::CurrentError());
  }
  EXPECT_EQ(caught->Number(), 7);
  // A copy shares its description with the original.
  rt::Error e(13);
  rt::Error copy = e;
  // Comparing addresses, not contents, shows that the copy made no second text.
  EXPECT_EQ(&copy.Description(), &e.Description());
  EXPECT_EQ(ErrorOf([] { rt::Raise(7); }), 7);
}

}  // namespace
