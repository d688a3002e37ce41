// A display object's filter list as an array of legacy filter objects and back: each filter becomes an
// object made by its class, holding a copy of it; an array gives back copies of its filter objects' filters.

#include "legacy/LegacyContext.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"
#include "legacy/ScriptObject.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/LegacyFilters.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerFilter.h"
#include "tests/legacy/RecordingPlayerServices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <memory>
#include <string>

namespace {

using legacy::LegacyContext;
using legacy::LegacyFilterObjects;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using render::FilterList;
using render::PlayerFilter;

class NoArguments : public render::LegacyArguments {
 public:
    int32_t count() const override { return 0; }
    double number(int32_t) const override { return 0; }
    int32_t integer(int32_t) const override { return 0; }
    bool flag(int32_t) const override { return false; }
    std::string text(int32_t) const override { return {}; }
    const render::NumberArraySource* numbers(int32_t) const override { return nullptr; }
    bool point(int32_t, double&, double&) const override { return false; }
    render::PlayerBitmapData* bitmapData(int32_t) const override { return nullptr; }
};

std::unique_ptr<PlayerFilter> defaultFilter(int32_t kind)
{
    return render::makeLegacyFilter(kind, NoArguments());
}

// The legacy object kind of each filter kind 0 to 8.
constexpr int32_t kLegacyKinds[] = {28, 29, 30, 31, 32, 34, 35, 33, 36};

// A filter class's constructor: the filter of its kind (the function's word) with its defaults.
void constructFilter(legacy::LegacyNativeCall& call)
{
    call.thisObject->setKind(kLegacyKinds[call.word]);
    LegacyFilterObjects::holdFilter(*call.thisObject, defaultFilter(call.word));
}

// A class whose constructor leaves its instance a plain object.
void constructPlainObject(legacy::LegacyNativeCall&) {}

// What a constructor does to the list being converted, the list and its movie's objects.
void (*constructorAction)(FilterList& list, LegacyFilterObjects& host) = nullptr;
FilterList* listInConversion = nullptr;
LegacyFilterObjects* hostInConversion = nullptr;

void constructWithAction(legacy::LegacyNativeCall& call)
{
    constructorAction(*listInConversion, *hostInConversion);
    constructFilter(call);
}

class LegacyFilterObjectsTest : public ::testing::Test {
 protected:
    LegacyFilterObjectsTest() { services.context = &context; }

    // The class a script class name names, made by the native with the word.
    void defineClass(const std::string& path, legacy::NativeFunction native, int32_t word)
    {
        ScriptObject* function = context.newObject();
        function->makeNativeFunction(native, word);
        services.variables[path] = LegacyContext::objectAtom(function);
    }
    void defineFilterClasses()
    {
        for (int32_t kind = 0; kind <= PlayerFilter::DisplacementMap; ++kind)
            defineClass(defaultFilter(kind)->scriptClassName(), constructFilter, kind);
    }
    // A filter object as the filter classes make it, holding the filter.
    ScriptAtom filterObject(std::unique_ptr<PlayerFilter> filter)
    {
        ScriptObject* object = context.newObject(kLegacyKinds[filter->kind()]);
        LegacyFilterObjects::holdFilter(*object, std::move(filter));
        return LegacyContext::objectAtom(object);
    }
    static ScriptObject* elementOf(ScriptAtom array, int32_t index)
    {
        return LegacyContext::asObject(LegacyContext::asObject(array)->getIndexedMember(index));
    }

    legacy_test::RecordingPlayerServices services;
    LegacyContext context{8, &services};
    LegacyFilterObjects host{context, nullptr};
};

TEST_F(LegacyFilterObjectsTest, AnArrayGivesCopiesOfItsFilterObjectsFiltersAndSkipsEverythingElse)
{
    auto blur = std::make_unique<render::PlayerBlurFilter>();
    blur->blurX = 9;
    const ScriptAtom blurObject = filterObject(std::move(blur));
    ScriptObject* array = context.newArray();
    array->push(blurObject);
    array->push(ScriptAtom::makeIntegerWord(3));
    array->push(ScriptAtom::null());
    // A plain object, and one of a filter kind that holds no filter.
    array->push(LegacyContext::objectAtom(context.newObject()));
    array->push(LegacyContext::objectAtom(context.newObject(kLegacyKinds[PlayerFilter::Glow])));

    FilterList list;
    list.append(defaultFilter(PlayerFilter::Glow));
    list.fromLegacyArray(host, LegacyContext::objectAtom(array).word());
    ASSERT_EQ(list.count(), 1);
    const PlayerFilter* held = LegacyFilterObjects::filterOf(LegacyContext::asObject(blurObject));
    EXPECT_NE(list.head(), held);
    EXPECT_TRUE(list.head()->equals(*held));

    // An object that is not an array counts its "length" member.
    ScriptObject* arrayLike = context.newObject();
    arrayLike->setMemberByName("1", blurObject);
    arrayLike->setMemberByName("length", ScriptAtom::makeIntegerWord(2));
    list.fromLegacyArray(host, LegacyContext::objectAtom(arrayLike).word());
    EXPECT_EQ(list.count(), 1);

    // What is not an object leaves the list empty.
    list.fromLegacyArray(host, ScriptAtom::makeIntegerWord(3).word());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(LegacyFilterObjectsTest, EveryKindBecomesAnObjectOfItsClassHoldingACopyAndComesBack)
{
    defineFilterClasses();
    FilterList list;
    EXPECT_EQ(LegacyContext::asObject(ScriptAtom(list.toLegacyArray(host)))->getLength(), 0);
    for (int32_t kind = 0; kind <= PlayerFilter::DisplacementMap; ++kind)
        list.append(defaultFilter(kind));
    static_cast<render::PlayerBlurFilter*>(list.head()->nextFilter)->blurX = 9;

    const ScriptAtom array(list.toLegacyArray(host));
    ASSERT_EQ(LegacyContext::asObject(array)->getLength(), list.count());
    int32_t index = 0;
    for (const PlayerFilter* filter = list.head(); filter; filter = filter->nextFilter, ++index) {
        SCOPED_TRACE(filter->scriptClassName());
        const ScriptObject* element = elementOf(array, index);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->kind(), kLegacyKinds[filter->kind()]);
        const PlayerFilter* held = LegacyFilterObjects::filterOf(element);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, filter);
        EXPECT_TRUE(held->equals(*filter)) << "the list's filter replaces the one the class made";
    }

    FilterList back;
    back.fromLegacyArray(host, array.word());
    EXPECT_TRUE(back.equals(list));
    // Both conversions let go of the list: it converts again.
    EXPECT_TRUE(LegacyContext::asObject(ScriptAtom(list.toLegacyArray(host)))->getLength() == list.count());
}

TEST_F(LegacyFilterObjectsTest, ANameThatNamesNoClassGivesUndefinedAndAClassMakingNoSuchFilterNull)
{
    // Blur: no class; glow: a number; drop shadow: a class making a plain object; bevel: a class making a
    // blur filter; colour matrix: a class that faults.
    defineClass(defaultFilter(PlayerFilter::DropShadow)->scriptClassName(), constructPlainObject, 0);
    services.variables[defaultFilter(PlayerFilter::Glow)->scriptClassName()] = ScriptAtom::makeIntegerWord(3);
    defineClass(defaultFilter(PlayerFilter::Bevel)->scriptClassName(), constructFilter, PlayerFilter::Blur);
    services.variables[defaultFilter(PlayerFilter::ColorMatrix)->scriptClassName()] = LegacyContext::objectAtom(context.newObject());
    struct Case {
        int32_t kind;
        int expectedKind;
    };
    const Case cases[] = {
        {PlayerFilter::Blur, ScriptAtom::kUndefined},
        {PlayerFilter::Glow, ScriptAtom::kUndefined},
        {PlayerFilter::DropShadow, ScriptAtom::kNull},
        {PlayerFilter::Bevel, ScriptAtom::kNull},
        {PlayerFilter::ColorMatrix, ScriptAtom::kNull},
    };
    FilterList list;
    for (const Case& c : cases)
        list.append(defaultFilter(c.kind));
    ScriptObject* array = LegacyContext::asObject(ScriptAtom(list.toLegacyArray(host)));
    ASSERT_EQ(array->getLength(), int32_t(std::size(cases)));
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
        EXPECT_EQ(array->getIndexedMember(i).kind(), cases[i].expectedKind) << "element " << i;
    EXPECT_EQ(services.faults, 1) << "the faulting constructor";
}

TEST_F(LegacyFilterObjectsTest, AConstructorLeavesTheListAloneAndConvertingItAgainIsAScriptFault)
{
    defineFilterClasses();
    FilterList list;
    list.append(defaultFilter(PlayerFilter::Blur));
    list.append(defaultFilter(PlayerFilter::Glow));
    listInConversion = &list;
    hostInConversion = &host;
    defineClass(defaultFilter(PlayerFilter::Blur)->scriptClassName(), constructWithAction, PlayerFilter::Blur);

    // Changes made while the class constructs are ignored.
    constructorAction = [](FilterList& converted, LegacyFilterObjects&) {
        converted.append(defaultFilter(PlayerFilter::Bevel));
        converted.clear();
    };
    const ScriptAtom array(list.toLegacyArray(host));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(elementOf(array, 0)->kind(), kLegacyKinds[PlayerFilter::Blur]);
    EXPECT_FALSE(list.keep);

    // A conversion of the same list from inside one is refused as a script fault; the outer one completes.
    static ScriptAtom inner;
    inner = ScriptAtom::null();
    constructorAction = [](FilterList& converted, LegacyFilterObjects& objects) {
        inner = ScriptAtom(converted.toLegacyArray(objects));
    };
    const int faultsBefore = services.faults;
    const ScriptAtom again(list.toLegacyArray(host));
    EXPECT_EQ(services.faults, faultsBefore + 1);
    EXPECT_EQ(inner, ScriptAtom::undefined());
    EXPECT_EQ(elementOf(again, 0)->kind(), kLegacyKinds[PlayerFilter::Blur]);

    constructorAction = [](FilterList& converted, LegacyFilterObjects& objects) {
        converted.fromLegacyArray(objects, ScriptAtom::null().word());
    };
    list.toLegacyArray(host);
    EXPECT_EQ(services.faults, faultsBefore + 2);
    EXPECT_EQ(list.count(), 2) << "the refused inner conversion cleared nothing";

    // The guard is released: a conversion after them runs.
    list.fromLegacyArray(host, ScriptAtom::null().word());
    EXPECT_EQ(list.count(), 0);
}

} // namespace
