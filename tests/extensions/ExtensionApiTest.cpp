#include "tests/extensions/ExtensionFixture.h"

#include "extensions/services/ServiceLog.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace extensions::testing {
namespace {

using Context = ExtensionContextObject;

const uint8_t* bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

class ExtensionApiTest : public ExtensionTest
{
protected:
    // Runs the work inside a probe call with the values as its arguments.
    void inCall(std::vector<vm::Atom> arguments, const std::function<void(ext_value*)>& work)
    {
        Context::CallResult result = callProbe(*context, [&](ext_context, uint32_t, ext_value* handles) {
            work(handles);
            return ext_value(0);
        }, std::move(arguments));
        EXPECT_EQ(0, result.error);
    }

    std::unique_ptr<Context> context = create("test.probe");
};

TEST_F(ExtensionApiTest, ReadsNumbersWithinTheirRanges)
{
    struct Case
    {
        vm::Atom value;
        ext_result int32Result;
        int32_t int32Value;
        ext_result uint32Result;
    } cases[] = {
        {values.number(2147483648.0), EXT_TYPE_MISMATCH, 0, EXT_OK},
        {values.number(-2147483648.0), EXT_OK, INT32_MIN, EXT_TYPE_MISMATCH},
        {values.number(3.5), EXT_TYPE_MISMATCH, 0, EXT_TYPE_MISMATCH},
        {values.number(NAN), EXT_TYPE_MISMATCH, 0, EXT_TYPE_MISMATCH},
        {vm::integerAtom(-1), EXT_OK, -1, EXT_TYPE_MISMATCH},
        {values.number(4294967295.0), EXT_TYPE_MISMATCH, 0, EXT_OK},
        {values.string("7"), EXT_TYPE_MISMATCH, 0, EXT_TYPE_MISMATCH},
        {vm::kUndefinedAtom, EXT_TYPE_MISMATCH, 0, EXT_TYPE_MISMATCH},
    };
    for (const Case& test : cases) {
        inCall({test.value}, [&](ext_value* handles) {
            int32_t signedValue = 0;
            uint32_t unsignedValue = 0;
            EXPECT_EQ(test.int32Result, ext_object_to_int32(handles[0], &signedValue));
            EXPECT_EQ(test.int32Value, signedValue);
            EXPECT_EQ(test.uint32Result, ext_object_to_uint32(handles[0], &unsignedValue));
            EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_object_to_int32(handles[0], nullptr));
        });
    }
    inCall({values.number(2.25), vm::kTrueAtom, vm::integerAtom(1)}, [](ext_value* handles) {
        double number = -1;
        EXPECT_EQ(EXT_OK, ext_object_to_double(handles[0], &number));
        EXPECT_EQ(2.25, number);
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_object_to_double(handles[1], &number));
        EXPECT_EQ(0, number);
        uint32_t flag = 7;
        EXPECT_EQ(EXT_OK, ext_object_to_bool(handles[1], &flag));
        EXPECT_EQ(1u, flag);
        flag = 7;
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_object_to_bool(handles[2], &flag));
        EXPECT_EQ(0u, flag);
    });
}

TEST_F(ExtensionApiTest, HeapValuesFromEarlierCallsAreInvalid)
{
    ext_value earlier = 0;
    inCall({values.string("kept")}, [&](ext_value* handles) { earlier = handles[0]; });
    inCall({}, [&](ext_value*) {
        double number = 0;
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        uint32_t flag = 9;
        EXPECT_EQ(EXT_INVALID_OBJECT, ext_object_to_utf8(earlier, &length, &text));
        EXPECT_EQ(EXT_INVALID_OBJECT, ext_object_to_double(earlier, &number));
        EXPECT_EQ(EXT_INVALID_OBJECT, ext_object_to_bool(earlier, &flag));
        EXPECT_EQ(0u, flag);
    });
}

TEST_F(ExtensionApiTest, StringsGoBothWays)
{
    inCall({values.string("h\xC3\xA9llo"), vm::kNullStringAtom}, [&](ext_value* handles) {
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        EXPECT_EQ(EXT_OK, ext_object_to_utf8(handles[0], &length, &text));
        EXPECT_EQ(6u, length);
        EXPECT_STREQ("h\xC3\xA9llo", reinterpret_cast<const char*>(text));
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_object_to_utf8(handles[1], &length, &text));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_object_to_utf8(handles[0], nullptr, &text));

        struct Case
        {
            uint32_t length;
            const char* made;
        } cases[] = {{10, "abc"}, {2, "ab"}, {0, ""}};
        for (const Case& test : cases) {
            ext_value made = 0;
            EXPECT_EQ(EXT_OK, ext_new_utf8(test.length, bytes("abc"), &made));
            EXPECT_EQ(test.made, FakeScriptValues::textOf(made));
        }
        ext_value out = 0;
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_new_utf8(3, nullptr, &out));
    });
}

TEST_F(ExtensionApiTest, NewNumbersAreIntValuesWhenTheyFit)
{
    inCall({}, [&](ext_value*) {
        ext_value value = 0;
        EXPECT_EQ(EXT_OK, ext_new_double(2.0, &value));
        EXPECT_EQ(vm::integerAtom(2), value);
        EXPECT_EQ(EXT_OK, ext_new_double(-0.0, &value));
        EXPECT_EQ(vm::kDoubleTag, vm::atomKind(value));
        EXPECT_EQ(EXT_OK, ext_new_double(2.5, &value));
        EXPECT_EQ(vm::kDoubleTag, vm::atomKind(value));
        double back = 0;
        EXPECT_EQ(EXT_OK, ext_object_to_double(value, &back));
        EXPECT_EQ(2.5, back);
        EXPECT_EQ(EXT_OK, ext_new_uint32(4294967295u, &value));
        uint32_t unsignedValue = 0;
        EXPECT_EQ(EXT_OK, ext_object_to_uint32(value, &unsignedValue));
        EXPECT_EQ(4294967295u, unsignedValue);
        EXPECT_EQ(EXT_OK, ext_new_int32(-5, &value));
        EXPECT_EQ(vm::integerAtom(-5), value);
        EXPECT_EQ(EXT_OK, ext_new_bool(2, &value));
        EXPECT_EQ(vm::kTrueAtom, value);
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_new_bool(1, nullptr));
    });
}

TEST_F(ExtensionApiTest, BitmapsAreAcquiredOnceAndBlockArrayAccess)
{
    vm::Atom topDown = values.bitmap(3, 2);
    vm::Atom bottomUp = values.bitmap(3, 2, true);
    vm::Atom unlockable = values.bitmap(1, 1);
    FakeScriptValues::objectOf(unlockable).lockable = false;
    vm::Atom array = values.object(FakeObject::Array, {vm::integerAtom(1)});
    vm::Atom plain = values.object(FakeObject::Plain);
    inCall({topDown, bottomUp, unlockable, array, plain, vm::integerAtom(3)}, [&](ext_value* handles) {
        ext_bitmap_info info{};
        EXPECT_EQ(EXT_OK, ext_acquire_bitmap(handles[0], &info));
        EXPECT_EQ(3u, info.width);
        EXPECT_EQ(3u, info.lineStride32);
        EXPECT_EQ(0u, info.isInvertedY);
        EXPECT_EQ(1u, info.isPremultiplied);
        EXPECT_EQ(FakeScriptValues::objectOf(topDown).pixels.data(), info.bits32);
        EXPECT_EQ(EXT_ILLEGAL_STATE, ext_acquire_bitmap(handles[0], &info));

        uint32_t length = 0;
        EXPECT_EQ(EXT_ILLEGAL_STATE, ext_array_length(handles[3], &length));

        EXPECT_EQ(EXT_OK, ext_acquire_bitmap(handles[1], &info));
        EXPECT_EQ(1u, info.isInvertedY);
        EXPECT_EQ(FakeScriptValues::objectOf(bottomUp).pixels.data(), info.bits32);
        EXPECT_EQ(EXT_ILLEGAL_STATE, ext_acquire_bitmap(handles[2], &info));
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_acquire_bitmap(handles[4], &info));
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_acquire_bitmap(handles[5], &info));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_acquire_bitmap(handles[0], nullptr));

        EXPECT_EQ(EXT_OK, ext_release_bitmap(handles[0]));
        EXPECT_EQ(EXT_ILLEGAL_STATE, ext_release_bitmap(handles[0]));
        EXPECT_EQ(EXT_OK, ext_release_bitmap(handles[1]));
        EXPECT_EQ(EXT_OK, ext_array_length(handles[3], &length));
        EXPECT_EQ(1u, length);
    });
    for (vm::Atom bitmap : {topDown, bottomUp, unlockable})
        EXPECT_EQ(0, FakeScriptValues::objectOf(bitmap).locks);
}

TEST_F(ExtensionApiTest, ElementsPastTheEndDifferForVectorsAndArrays)
{
    vm::Atom vector = values.object(FakeObject::Vector, {vm::integerAtom(4)});
    vm::Atom array = values.object(FakeObject::Array, {values.string("x"), vm::kNullObjectAtom});
    vm::Atom throwing = values.object(FakeObject::Throwing);
    inCall({vector, array, throwing, values.string("s")}, [&](ext_value* handles) {
        ext_value element = 99;
        EXPECT_EQ(EXT_OK, ext_array_element(handles[0], 0, &element));
        EXPECT_EQ(vm::integerAtom(4), element);
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_array_element(handles[0], 1, &element));
        EXPECT_EQ(EXT_OK, ext_array_element(handles[1], 5, &element));
        EXPECT_EQ(vm::kUndefinedAtom, element);
        EXPECT_EQ(EXT_OK, ext_array_element(handles[1], 1, &element));
        EXPECT_EQ(0u, element);
        // An element handed out is valid for the rest of the call.
        EXPECT_EQ(EXT_OK, ext_array_element(handles[1], 0, &element));
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        EXPECT_EQ(EXT_OK, ext_object_to_utf8(element, &length, &text));
        EXPECT_EQ(EXT_SCRIPT_EXCEPTION, ext_array_length(handles[2], &length));
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_array_length(handles[3], &length));
        EXPECT_EQ(EXT_TYPE_MISMATCH, ext_array_length(0, &length));
    });
}

TEST_F(ExtensionApiTest, OtherThreadsGetWrongThreadButMayPostStatus)
{
    ext_context handle = context->handle();
    std::vector<ext_result> results;
    inCall({}, [&](ext_value*) {
        std::thread worker([&] {
            void* data = nullptr;
            int32_t signedValue = 0;
            uint32_t unsignedValue = 0;
            uint32_t length = 0;
            double number = 0;
            const uint8_t* text = nullptr;
            ext_value value = 0;
            ext_bitmap_info info;
            results = {
                ext_get_context_data(handle, &data), ext_set_context_data(handle, nullptr),
                ext_object_to_int32(0, &signedValue), ext_object_to_uint32(0, &unsignedValue),
                ext_object_to_double(0, &number), ext_object_to_bool(0, &unsignedValue),
                ext_object_to_utf8(0, &length, &text), ext_new_int32(1, &value), ext_new_uint32(1, &value),
                ext_new_double(1, &value), ext_new_bool(1, &value), ext_new_utf8(1, bytes("a"), &value),
                ext_acquire_bitmap(0, &info), ext_release_bitmap(0), ext_array_length(0, &length),
                ext_array_element(0, 0, &value),
            };
            results.push_back(ext_dispatch_status_async(handle, bytes("ad.loaded"), bytes("status")));
        });
        worker.join();
    });
    ASSERT_EQ(17u, results.size());
    for (size_t i = 0; i + 1 < results.size(); ++i)
        EXPECT_EQ(EXT_WRONG_THREAD, results[i]) << i;
    EXPECT_EQ(EXT_OK, results.back());
    EXPECT_TRUE(values.statusEvents.empty());
    values.runMessages();
    EXPECT_EQ((std::vector<std::string>{"status ad.loaded status"}), values.statusEvents);

    // Out of any call, too; an event queued before dispose is dropped on delivery.
    EXPECT_EQ(EXT_OK, ext_dispatch_status_async(handle, bytes("late"), bytes("status")));
    EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_dispatch_status_async(handle, nullptr, bytes("status")));
    context->dispose();
    values.runMessages();
    EXPECT_EQ(1u, values.statusEvents.size());
}

TEST_F(ExtensionApiTest, ContextDataBelongsToTheContext)
{
    int marker = 0;
    ext_context handle = context->handle();
    inCall({}, [&](ext_value*) {
        void* data = &marker;
        EXPECT_EQ(EXT_OK, ext_get_context_data(handle, &data));
        EXPECT_EQ(nullptr, data);
        EXPECT_EQ(EXT_OK, ext_set_context_data(handle, &marker));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_get_context_data(handle, nullptr));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_set_context_data(nullptr, &marker));
    });
    EXPECT_EQ(&marker, context->nativeData);
}

TEST_F(ExtensionApiTest, AnotherExtensionsContextDataIsOutOfReach)
{
    std::unique_ptr<ExtensionContextObject> services = create("ravelmoor.services");
    ext_context foreign = services->handle();
    int marker = 0;
    inCall({}, [&](ext_value*) {
        void* data = nullptr;
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_get_context_data(foreign, &data));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_set_context_data(foreign, &marker));
    });
    EXPECT_EQ(nullptr, services->nativeData);
}

TEST_F(ExtensionApiTest, ServicesExtensionRecordsEachCallWithItsArguments)
{
    ServiceLog::shared().clear();
    auto services = create("ravelmoor.services");
    ASSERT_TRUE(services);
    vm::Atom arguments[] = {values.string("interstitial"), vm::integerAtom(3), vm::kFalseAtom, vm::kNullObjectAtom,
                            values.object(FakeObject::Array, {values.number(1.5)})};
    vm::Atom score = values.number(2002.5);
    EXPECT_EQ(0, services->call("AdIosUtil.showInterstitialAd", arguments, 5).error);
    EXPECT_EQ(0, services->call("GameFlurry.logFinishGame", &score, 1).error);
    EXPECT_EQ(0, services->call("ShareUtil.init", nullptr, 0).error);
    EXPECT_EQ(Context::kNoSuchMethod, services->call("launchRocket", nullptr, 0).error);
    EXPECT_EQ((std::vector<std::string>{"AdIosUtil.showInterstitialAd(interstitial, 3, false, null, [1.5])",
                                        "GameFlurry.logFinishGame(2002.5)", "ShareUtil.init()"}),
              ServiceLog::shared().lines());
}

} // namespace
} // namespace extensions::testing
