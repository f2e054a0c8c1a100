#include <gtest/gtest.h>

#include <optional>

#include "dialog/header_descriptor.h"
#include "tests/error_of.h"

namespace {

using pik_test::ErrorOf;

TEST(HeaderDescriptor, IsHeaderSeparatorAndDecimalWidth) {
  EXPECT_EQ(dialog::MakeHeaderDescriptor(u"Code", 975), u"Code||975");
  EXPECT_EQ(dialog::MakeHeaderDescriptor(u"", 0), u"||0");
  EXPECT_EQ(dialog::MakeHeaderDescriptor(u"Neg", -15), u"Neg||-15");
}

TEST(HeaderDescriptor, Parsing) {
  struct Case {
    const char16_t* descriptor;
    const char16_t* text;
    std::int32_t width;
    std::optional<int> error;
  } cases[] = {
      {u"Code||975", u"Code", 975, {}},
      {u"Code||", u"Code", 0, {}},  // empty width text: width 0
      {u"||975", u"", 975, {}},     // starts with the separator
      {u"Neg||-15", u"Neg", -15, {}},
      {u" Pad ||10", u" Pad ", 10, {}},  // title kept as it is
      {u"mixedCase||1", u"mixedCase", 1, {}},
      {u"975", u"", 75, {}},  // no separator: width from the 2nd character
      {u"", u"", 0, {}},
      {u"X", u"", 0, {}},
      {u"Half||12.5", u"Half", 12, {}},  // half to even
      {u"Half||13.5", u"Half", 14, {}},
      {u"A||B||5", nullptr, 0, 13},  // the title's "||" cuts it; "B||5" is no number
      {u"Wide||abc", nullptr, 0, 13},
      {u"Big||99999999999", nullptr, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.descriptor));
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { dialog::ParseHeaderDescriptor(c.descriptor); }), *c.error);
    } else {
      dialog::HeaderColumn col = dialog::ParseHeaderDescriptor(c.descriptor);
      EXPECT_EQ(col.text, c.text);
      EXPECT_EQ(col.width, c.width);
    }
  }
}

TEST(HeaderDescriptor, SeparatorPositionsAreSixteenBit) {
  // The separator at 32766: its position fits, the start of the width text does not.
  rt::Text far(32765, u'x');
  far += u"||1";
  EXPECT_EQ(ErrorOf([&] { dialog::ParseHeaderDescriptor(far); }), 6);
  // At 32765 the width text still starts at 32767.
  rt::Text near(32764, u'x');
  near += u"||1";
  EXPECT_EQ(dialog::ParseHeaderDescriptor(near).width, 1);
}

}  // namespace
