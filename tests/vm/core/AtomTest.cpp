#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/objects/MathUtils.h"

#include "support/TestCore.h"
#include "support/TestObjects.h"

#include <cmath>

using namespace vm;

namespace {
class AtomTest : public vmtest::CoreTest {
protected:
    Atom str(const char* text) { return core->newStringLatin1(text)->toAtom(); }
    Atom num(double value) { return core->allocDouble(value); }
    bool isBoxed(Atom atom) { return atomKind(atom) == kDoubleTag; }
    std::string text(String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }
};
} // namespace

TEST_F(AtomTest, DoublesBecomeIntegersOnlyWhenExact)
{
    EXPECT_TRUE(isBoxed(core->doubleToAtom(-0.0)));
    EXPECT_TRUE(isBoxed(core->doubleToAtom(2147483648.0)));
    EXPECT_EQ(core->doubleToAtom(-2147483648.0), integerAtom(-2147483648LL));
    EXPECT_EQ(core->doubleToAtom(std::nan("")), core->nanAtom());
    EXPECT_EQ(core->uintToAtom(4294967295u), integerAtom(4294967295LL));
    Atom big = core->atomIncrement(integerAtom(2147483647), 1);
    EXPECT_EQ(big, integerAtom(2147483648LL));
    Atom beyond = core->atomIncrement(integerAtom((int64_t(1) << 53) - 1), 1);
    EXPECT_TRUE(isBoxed(beyond));
    EXPECT_EQ(core->atomToNumber(beyond), 9007199254740992.0);
    EXPECT_EQ(core->atomToNumber(core->atomIncrement(num(1.5), 1)), 2.5);
    EXPECT_EQ(core->atomToInt32Plus(integerAtom(2147483647), 1), integerAtom(INT32_MIN));
}

TEST_F(AtomTest, Conversions)
{
    EXPECT_EQ(core->atomToInt32(num(4294967297.0)), 1);
    EXPECT_EQ(core->atomToInt32(core->nanAtom()), 0);
    EXPECT_EQ(core->atomToInt32(num(-2147483649.0)), 2147483647);
    EXPECT_EQ(core->atomToInt32(kTrueAtom), 1);

    EXPECT_EQ(text(core->atomToString(kNullObjectAtom)), "null");
    EXPECT_EQ(text(core->atomToString(kUndefinedAtom)), "undefined");
    EXPECT_EQ(core->atomToString(kTrueAtom), core->constant(CoreString::True));
    EXPECT_EQ(text(core->atomToString(integerAtom(-42))), "-42");
    EXPECT_EQ(text(core->atomToString(num(0.1))), "0.1");
    EXPECT_EQ(text(core->atomToString(num(1e21))), "1e+21");
    EXPECT_EQ(core->atomToStringOrNull(kUndefinedAtom), nullptr);
    EXPECT_EQ(core->internAtom(integerAtom(5)), core->internInt(5));

    EXPECT_EQ(core->atomToNumber(kNullObjectAtom), 0);
    EXPECT_TRUE(std::isnan(core->atomToNumber(kUndefinedAtom)));
    EXPECT_EQ(core->atomToNumber(str(" 0x10 ")), 16);
    EXPECT_EQ(core->toNumberAtom(str("12")), integerAtom(12));
    EXPECT_EQ(core->toNumberAtom(kUndefinedAtom), core->nanAtom());
    EXPECT_EQ(core->toNumberAtom(kTrueAtom), integerAtom(1));

    EXPECT_FALSE(core->atomToBoolean(str("")));
    EXPECT_TRUE(core->atomToBoolean(str("0")));
    EXPECT_FALSE(core->atomToBoolean(num(-0.0)));
    EXPECT_FALSE(core->atomToBoolean(core->nanAtom()));
    EXPECT_FALSE(core->atomToBoolean(integerAtom(0)));
    EXPECT_EQ(core->booleanAtom(integerAtom(3)), kTrueAtom);

    auto* object = new (collector) vmtest::ValueObject(integerAtom(7));
    EXPECT_EQ(core->atomToNumber(object->toAtom()), 7);
    EXPECT_EQ(core->toPrimitive(object->toAtom()), integerAtom(7));
}

TEST_F(AtomTest, Equality)
{
    EXPECT_EQ(core->equals(kNullObjectAtom, kUndefinedAtom), kTrueAtom);
    EXPECT_EQ(core->equals(core->nanAtom(), core->nanAtom()), kFalseAtom);
    EXPECT_EQ(core->equals(str("1"), integerAtom(1)), kTrueAtom);
    EXPECT_EQ(core->equals(kTrueAtom, integerAtom(1)), kTrueAtom);
    EXPECT_EQ(core->equals(str(""), integerAtom(0)), kTrueAtom);
    EXPECT_EQ(core->equals(integerAtom(2), num(2.0)), kTrueAtom);
    EXPECT_EQ(core->equals(str("abc"), str("abc")), kTrueAtom);
    EXPECT_EQ(core->equals(kNullStringAtom, integerAtom(0)), kFalseAtom);
    auto* object = new (collector) vmtest::ValueObject(str("x"));
    EXPECT_EQ(core->equals(str("x"), object->toAtom()), kTrueAtom);
    EXPECT_EQ(core->equals(object->toAtom(), object->toAtom()), kTrueAtom);

    EXPECT_EQ(core->strictEquals(kNullObjectAtom, kUndefinedAtom), kFalseAtom);
    EXPECT_EQ(core->strictEquals(kNullStringAtom, kNullObjectAtom), kTrueAtom);
    EXPECT_EQ(core->strictEquals(integerAtom(3), num(3.0)), kTrueAtom);
    EXPECT_EQ(core->strictEquals(str("1"), integerAtom(1)), kFalseAtom);
    EXPECT_EQ(core->strictEquals(str("q"), str("q")), kTrueAtom);
}

TEST_F(AtomTest, OrderingAndTypeOf)
{
    EXPECT_EQ(core->compareLessThan(core->nanAtom(), integerAtom(1)), kUndefinedAtom);
    EXPECT_EQ(core->compareLessThan(str("a"), str("b")), kTrueAtom);
    EXPECT_EQ(core->compareLessThan(str("b"), str("ab")), kFalseAtom);
    EXPECT_EQ(core->compareLessThan(str("ab"), str("abc")), kTrueAtom);
    EXPECT_EQ(core->compareLessThan(integerAtom(-1), integerAtom(0)), kTrueAtom);
    EXPECT_EQ(core->compareLessThan(str("10"), integerAtom(9)), kFalseAtom);

    EXPECT_EQ(core->typeOf(kNullObjectAtom), core->constant(CoreString::Object));
    EXPECT_EQ(core->typeOf(kUndefinedAtom), core->constant(CoreString::Undefined));
    EXPECT_EQ(core->typeOf(num(1.5)), core->constant(CoreString::Number));
    EXPECT_EQ(core->typeOf(str("s")), core->constant(CoreString::String));
    EXPECT_EQ(core->typeOf(kFalseAtom), core->constant(CoreString::Boolean));
}

TEST_F(AtomTest, XmlNames)
{
    EXPECT_FALSE(core->isXMLName(str("a:b")));
    EXPECT_TRUE(core->isXMLName(str("_x.1")));
    EXPECT_FALSE(core->isXMLName(str("1x")));
    EXPECT_FALSE(core->isXMLName(str("")));
    EXPECT_FALSE(core->isXMLName(kUndefinedAtom));
    const char16_t greek[] = {0x3B1, u'-', 0x301, 0xB7};
    EXPECT_TRUE(core->isXMLName(core->newStringUTF16(greek, 4)->toAtom()));
    EXPECT_FALSE(core->isXMLName(str("a b")));
}

TEST_F(AtomTest, XmlEscapes)
{
    String* element = core->escapeElementText(core->newStringLatin1("  <a>  "), true);
    EXPECT_EQ(text(element), "&lt;a&gt;");
    EXPECT_TRUE(core->escapeElementText(core->newStringLatin1(" \t\n "), true)->isEmpty());
    EXPECT_EQ(text(core->escapeElementText(core->newStringLatin1("a&b"), false)), "a&amp;b");
    EXPECT_EQ(text(core->escapeAttributeValue(str("\"x\"\t<&"))), "&quot;x&quot;&#x9;&lt;&amp;");
}
