// The component shell's argument rules on the variant shapes a client can
// pass, through the portable model of variants.
#include <gtest/gtest.h>

#include <optional>

#include "library/argument_rules.h"
#include "tests/automation_model/variant_model.h"
#include "tests/error_of.h"

namespace {

using namespace variant_model;
using Rules = pik::ArgumentRules<Ops>;
using pik_test::ErrorOf;

// Only the tag is set; the payload stays zero from Variant's constructor, so a case such as
// Of(kEmpty) needs nothing more.
Variant Of(VarType vt) {
  Variant v;
  v.vt = vt;
  return v;
}
Variant I2(std::int16_t i) {
  Variant v = Of(kI2);
  v.i2 = i;
  return v;
}
Variant R8(double d) {
  Variant v = Of(kR8);
  v.r8 = d;
  return v;
}
// The target must have the type the tag promises, since CopyIndirect casts byref by the tag alone:
// an int16 for kI2, a Bstr* for kBstr, a Variant* for kVariant. The target is borrowed and has to
// outlive the variant.
Variant Ref(VarType vt, void* target) {
  Variant v = Of(static_cast<VarType>(kByRef | vt));
  v.byref = target;
  return v;
}

TEST(ArgumentRules, Int16FromEveryShape) {
  std::int16_t seven = 7;
  Variant inner = I2(-3);
  Variant innerRef = Ref(kI2, &seven);
  Bstr twelve = AllocText(u" 12 ");
  Bstr word = AllocText(u"twelve");
  Variant text = Of(kBstr);
  text.bstr = twelve;
  // Above 32767, so the conversion ends in kOverflow, which the table expects as error 6 rather
  // than 13.
  Variant big = R8(40000);
  struct Case {
    const char* shape;
    Variant arg;
    std::optional<std::int16_t> value;
    std::optional<int> error;
  } cases[] = {
      {"by value", I2(5), 5, {}},
      {"by reference", Ref(kI2, &seven), 7, {}},
      {"a variant by reference", Ref(kVariant, &inner), -3, {}},
      {"a variant by reference holding a reference", Ref(kVariant, &innerRef), 7, {}},
      {"a text, read as the core reads numbers", text, 12, {}},
      {"a text that is no number", Ref(kBstr, &word), {}, 13},
      {"a real rounded half to even", R8(2.5), 2, {}},
      {"a real out of range", Ref(kVariant, &big), {}, 6},
      {"null", Of(kNull), {}, 13},
      {"empty", Of(kEmpty), 0, {}},
      // A reference to nothing, which the platform's copy would follow.
      {"a reference to nothing", Ref(kI2, nullptr), {}, 13},
      {"a variant by reference to nothing", Ref(kVariant, nullptr), {}, 13},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // Each case fills either value or error, and the filled one picks the check.
    if (c.value) EXPECT_EQ(Rules::Int16(c.arg), *c.value);
    else EXPECT_EQ(ErrorOf([&] { Rules::Int16(c.arg); }), c.error);
  }
  // The variants above only borrow these two texts, so each is freed once, here. A count of zero
  // afterwards shows that the copies made during the conversions were freed too, also in the cases
  // that raised an error.
  FreeText(twelve);
  FreeText(word);
  EXPECT_EQ(LiveTexts(), 0);
}

TEST(ArgumentRules, ReferencesToReferencesAreRefusedNotFollowed) {
  // A client can make a variant by reference that refers to itself, or two
  // that refer to each other: following them never ends.
  Variant self = Of(static_cast<VarType>(kByRef | kVariant));
  self.variantRef = &self;
  Variant a = Of(static_cast<VarType>(kByRef | kVariant)), b = a;
  a.variantRef = &b;
  b.variantRef = &a;
  Variant value = I2(1);
  // This chain does end, at value, but outer reaches it through two variant references. It is
  // refused like the loops: the rule looks at the shape, not at whether following would finish.
  Variant chain = Ref(kVariant, &value), outer = Ref(kVariant, &chain);
  for (Variant* arg : {&self, &a, &outer}) {
    EXPECT_EQ(ErrorOf([&] { Rules::Int16(*arg); }), 13);
    EXPECT_EQ(ErrorOf([&] { Rules::Text(*arg); }), 13);
    EXPECT_EQ(ErrorOf([&] { Rules::Object(*arg); }), 13);
  }
}

TEST(ArgumentRules, TextsAndObjects) {
  Bstr hello = AllocText(u"hello");
  Variant boolean = Of(kBool);
  boolean.i2 = -1;
  EXPECT_EQ(Rules::Text(Ref(kBstr, &hello)), u"hello");
  EXPECT_EQ(Rules::Text(boolean), u"True");
  EXPECT_EQ(Rules::Text(I2(-15)), u"-15");
  EXPECT_EQ(ErrorOf([&] { Rules::Text(Of(kNull)); }), 13);

  // The caller gets a reference of its own, and the copy gives its back.
  Object object;
  // An object by reference is the address of an object pointer, not of the object, hence this
  // extra variable.
  Object* held = &object;
  Variant byValue = Of(kDispatch);
  byValue.object = &object;
  for (const Variant& arg : {byValue, Ref(kUnknown, &held)}) {
    Object* got = Rules::Object(arg);
    EXPECT_EQ(got, &object);
    // The object starts with one reference, so 2 means exactly one was added for the caller. The
    // Release below returns it to 1 for the next shape.
    EXPECT_EQ(object.Refs(), 2);
    got->Release();
  }
  // A null object held by value is a valid argument and comes back as null; error 13 is for values
  // that are not objects.
  Variant nothing = Of(kDispatch);
  nothing.object = nullptr;
  EXPECT_EQ(Rules::Object(nothing), nullptr);
  EXPECT_EQ(ErrorOf([&] { Rules::Object(I2(1)); }), 13);
  FreeText(hello);
  EXPECT_EQ(LiveTexts(), 0);
}

}  // namespace
