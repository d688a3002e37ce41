#include "legacy/LegacyValueConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "player/CStringFunctions.h"
#include "player/NumberText.h"
#include "player/SystemMemory.h"
#include "tests/legacy/RecordingPlayerServices.h"

using legacy::ScriptAtom;

namespace {

// Strings are stand-in records holding a C text; their folded key is a shared lower-case name.
struct FakeString {
    alignas(8) const char* text;
    const void* foldedKey;
};

struct FakeNamedValue {
    alignas(8) std::uint64_t header[2];
    std::uint64_t name;
    std::uint64_t value;
};

// The value rules and conversions of a player over the stand-in records.
class FakeHost : public legacy_test::RecordingPlayerServices {
public:
    bool versionSevenRules() const override { return version >= 7; }
    bool versionFourRules() const override { return actionVersion < 5; }
    double toNumber(ScriptAtom value) override
    {
        int kind = value.kind();
        if (kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber)
            return value.boxedDouble();
        if (kind == ScriptAtom::kString || kind == ScriptAtom::kName) {
            double number = 0;
            return player::parseDecimal(static_cast<FakeString*>(value.pointerValue())->text, &number, true) ? number : std::nan("");
        }
        return std::nan("");
    }
    char* targetPath(ScriptAtom) override { return player::duplicateCString("_level0.clip"); }
    char* stringWrapperText(ScriptAtom object) override
    {
        return object == wrapper ? player::duplicateCString("wrapped") : nullptr;
    }
    ScriptAtom callToString(ScriptAtom) override { return toStringResult; }
    bool isFunction(ScriptAtom object) override { return object == function; }
    char* multiByteString(ScriptAtom text) override
    {
        const char* chars = static_cast<FakeString*>(text.pointerValue())->text;
        return *chars ? player::duplicateCString(chars) : nullptr;
    }
    const void* foldedKey(ScriptAtom name) override { return static_cast<FakeString*>(name.pointerValue())->foldedKey; }

    int version = 7;
    int actionVersion = 8;
    ScriptAtom wrapper;
    ScriptAtom function;
    ScriptAtom toStringResult = ScriptAtom::undefined();
};

std::string text(FakeHost& host, ScriptAtom value)
{
    char* converted = legacy::atomToCString(host, value);
    std::string copy = converted;
    player::systemFree(converted);
    return copy;
}

}  // namespace

TEST(ScriptAtom, WordsAndKinds)
{
    EXPECT_EQ(ScriptAtom::makeIntegerWord(268435455).word(), 2147483640u);
    EXPECT_TRUE(ScriptAtom::fitsInteger(-268435456));
    EXPECT_FALSE(ScriptAtom::fitsInteger(268435456));
    EXPECT_EQ(ScriptAtom::makeIntegerWord(-5).integerValue(), -5);
    EXPECT_EQ(ScriptAtom::makeBool(true).word(), 50u);
    EXPECT_EQ(ScriptAtom::makeBool(false).kind(), ScriptAtom::kBoolean);
    EXPECT_EQ(ScriptAtom::null().kind(), ScriptAtom::kNull);
    EXPECT_EQ(ScriptAtom(1).boxedDouble(), 0);
    alignas(8) static double boxed = 2.5;
    EXPECT_EQ(ScriptAtom::fromPointer(&boxed, ScriptAtom::kDoubleTag).boxedDouble(), 2.5);
    alignas(8) static int object = 0;
    ScriptAtom objectValue = ScriptAtom::fromPointer(&object, ScriptAtom::kObjectTag);
    FakeNamedValue named{{0, 0}, 0, objectValue.word()};
    ScriptAtom namedValue = ScriptAtom::fromPointer(&named, ScriptAtom::kNamedValueTag);
    EXPECT_EQ(namedValue.kind(), ScriptAtom::kObject);
    EXPECT_EQ(namedValue.pointerValue(), &object);
}

TEST(LegacyValueConversion, TextByVersionRules)
{
    FakeHost host;
    host.version = 6;
    EXPECT_EQ(text(host, ScriptAtom::undefined()), "");
    host.version = 7;
    EXPECT_EQ(text(host, ScriptAtom::undefined()), "undefined");
    host.actionVersion = 4;
    EXPECT_EQ(text(host, ScriptAtom::makeBool(true)), "1");
    host.actionVersion = 8;
    EXPECT_EQ(text(host, ScriptAtom::makeBool(true)), "true");
    EXPECT_EQ(text(host, ScriptAtom::makeBool(false)), "false");
    EXPECT_EQ(text(host, ScriptAtom::null()), "null");
    EXPECT_EQ(text(host, ScriptAtom::makeIntegerWord(-42)), "-42");
    alignas(8) static double boxed = 0.1 + 0.2;
    EXPECT_EQ(text(host, ScriptAtom::fromPointer(&boxed, ScriptAtom::kDoubleTag)), "0.3");
    alignas(8) static int clip = 0;
    EXPECT_EQ(text(host, ScriptAtom::fromPointer(&clip, ScriptAtom::kDisplayObjectTag)), "_level0.clip");
    FakeString empty{"", nullptr};
    EXPECT_EQ(text(host, ScriptAtom::fromPointer(&empty, ScriptAtom::kStringTag)), "");
}

TEST(LegacyValueConversion, ObjectsAsText)
{
    FakeHost host;
    alignas(8) static std::uint64_t objects[3];
    host.wrapper = ScriptAtom::fromPointer(&objects[0], ScriptAtom::kObjectTag);
    host.function = ScriptAtom::fromPointer(&objects[1], ScriptAtom::kObjectTag);
    ScriptAtom plain = ScriptAtom::fromPointer(&objects[2], ScriptAtom::kObjectTag);
    EXPECT_EQ(text(host, host.wrapper), "wrapped");
    EXPECT_EQ(text(host, host.function), "[type Function]");
    EXPECT_EQ(text(host, plain), "[type Object]");
    FakeString result{"from toString", nullptr};
    host.toStringResult = ScriptAtom::fromPointer(&result, ScriptAtom::kStringTag);
    EXPECT_EQ(text(host, plain), "from toString");
}

TEST(LegacyValueConversion, TruthByVersionRules)
{
    FakeHost host;
    FakeString zero{"0", nullptr}, word{"abc", nullptr}, one{"1", nullptr}, empty{"", nullptr};
    auto string = [](FakeString& s) { return ScriptAtom::fromPointer(&s, ScriptAtom::kStringTag); };
    host.version = 6;
    EXPECT_FALSE(legacy::atomToBoolean(host, string(zero)));
    EXPECT_FALSE(legacy::atomToBoolean(host, string(word)));
    EXPECT_TRUE(legacy::atomToBoolean(host, string(one)));
    host.version = 7;
    EXPECT_TRUE(legacy::atomToBoolean(host, string(zero)));
    EXPECT_TRUE(legacy::atomToBoolean(host, string(word)));
    EXPECT_FALSE(legacy::atomToBoolean(host, string(empty)));
    alignas(8) static double nan = std::nan("");
    EXPECT_FALSE(legacy::atomToBoolean(host, ScriptAtom::fromPointer(&nan, ScriptAtom::kDoubleTag)));
    EXPECT_TRUE(legacy::atomToBoolean(host, ScriptAtom::makeIntegerWord(-1)));
    EXPECT_FALSE(legacy::atomToBoolean(host, ScriptAtom::null()));
    EXPECT_FALSE(legacy::atomToBoolean(host, ScriptAtom::undefined()));
    EXPECT_TRUE(legacy::atomToBoolean(host, ScriptAtom::makeBool(true)));
}

TEST(LegacyValueConversion, IntegersKindsAndNames)
{
    FakeHost host;
    alignas(8) static double big = 4294967297.5;
    alignas(8) static double negative = -1.9;
    EXPECT_EQ(legacy::atomToInteger(host, ScriptAtom::fromPointer(&big, ScriptAtom::kDoubleTag)), 1);
    EXPECT_EQ(legacy::atomToInteger(host, ScriptAtom::fromPointer(&negative, ScriptAtom::kDoubleTag)), -1);
    EXPECT_EQ(legacy::atomToInteger(host, ScriptAtom::undefined()), 0);
    EXPECT_EQ(legacy::legacyNumberToInteger(std::numeric_limits<double>::infinity()), 0);
    // Either side of the 32-bit range: inside truncates, outside wraps modulo 2^32.
    const struct {
        double value;
        std::int32_t integer;
    } edges[] = {{2147483648.0, -2147483647 - 1}, {2147483647.9, 2147483647}, {-2147483648.9, -2147483647 - 1},
                 {-2147483649.0, 2147483647},     {-0.5, 0},                  {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& edge : edges)
        EXPECT_EQ(legacy::legacyNumberToInteger(edge.value), edge.integer) << edge.value;

    FakeString lower{"abc", nullptr};
    lower.foldedKey = &lower;
    FakeString mixed{"aBc", &lower};
    ScriptAtom a = ScriptAtom::fromPointer(&lower, ScriptAtom::kNameTag);
    ScriptAtom b = ScriptAtom::fromPointer(&mixed, ScriptAtom::kNameTag);
    EXPECT_TRUE(legacy::namesEqual(host, a, a, true));
    EXPECT_FALSE(legacy::namesEqual(host, a, b, true));
    EXPECT_TRUE(legacy::namesEqual(host, a, b, false));

    ScriptAtom string = ScriptAtom::fromPointer(&mixed, ScriptAtom::kStringTag);
    alignas(8) static double boxed = 1.5;
    EXPECT_TRUE(legacy::sameKindForEquality(a, string));
    EXPECT_TRUE(legacy::sameKindForEquality(ScriptAtom::makeIntegerWord(1), ScriptAtom::fromPointer(&boxed, ScriptAtom::kDoubleTag)));
    EXPECT_FALSE(legacy::sameKindForEquality(ScriptAtom::null(), ScriptAtom::undefined()));
    EXPECT_FALSE(legacy::sameKindForEquality(ScriptAtom::makeBool(true), ScriptAtom::makeIntegerWord(1)));
}
