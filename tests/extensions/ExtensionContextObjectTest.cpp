#include "tests/extensions/ExtensionFixture.h"

namespace extensions::testing {
namespace {

using Context = ExtensionContextObject;

TEST_F(ExtensionTest, StaticNativesAnswerByCallerAndId)
{
    std::unique_ptr<Context> context;
    std::string known = "test.probe";
    std::string unknown = "nobody";
    EXPECT_EQ(0, host.createExtensionContext({}, &unknown, nullptr, context));
    EXPECT_FALSE(context);
    EXPECT_EQ(0, host.createExtensionContext({}, nullptr, nullptr, context));
    EXPECT_FALSE(context);
    EXPECT_EQ(3731, host.createExtensionContext({false, true}, &known, nullptr, context));
    EXPECT_EQ(3205, host.createExtensionContext({true, false}, &known, nullptr, context));
    EXPECT_FALSE(context);

    std::string directory;
    EXPECT_EQ(1508, host.extensionDirectory({}, &unknown, directory));
    EXPECT_EQ(2007, host.extensionDirectory({}, nullptr, directory));
    EXPECT_EQ(3731, host.extensionDirectory({false, true}, &known, directory));
    EXPECT_EQ(0, host.extensionDirectory({}, &known, directory));
    EXPECT_EQ("/bundle/probe", directory);
}

TEST_F(ExtensionTest, FirstOfTwoEqualNamesIsCalledAndUnknownNamesRaise3500)
{
    auto context = create("test.probe");
    Context::CallResult result = context->call("twice", nullptr, 0);
    EXPECT_EQ(0, result.error);
    EXPECT_EQ(vm::integerAtom(1), result.value);
    EXPECT_EQ(Context::kNoSuchMethod, context->call("missing", nullptr, 0).error);

    // No context initializer, or one that registers nothing: every call raises 3500.
    for (const char* id : {"no.initializer"}) {
        auto bare = create(id);
        ASSERT_TRUE(bare);
        EXPECT_EQ(Context::kNoSuchMethod, bare->call("probe", nullptr, 0).error);
    }
    auto empty = create("test.probe", "empty");
    EXPECT_EQ(Context::kNoSuchMethod, empty->call("probe", nullptr, 0).error);
    // A context script code made itself has no extension.
    Context scriptMade(values);
    EXPECT_EQ(Context::kNoSuchMethod, scriptMade.call("probe", nullptr, 0).error);
    scriptMade.dispose();
    EXPECT_TRUE(scriptMade.disposed());
}

TEST_F(ExtensionTest, ResultsAreJudgedAgainstTheValuesOfThisCall)
{
    auto context = create("test.probe");
    vm::Atom text = values.string("abc");
    Context::CallResult echoed = callProbe(*context, [](ext_context, uint32_t, ext_value* arguments) {
        return arguments[0];
    }, {text});
    EXPECT_EQ(0, echoed.error);
    EXPECT_EQ(text, echoed.value);

    ext_value kept = 0;
    EXPECT_EQ(0, callProbe(*context, [&](ext_context, uint32_t, ext_value*) {
        ext_new_double(2.5, &kept);
        return kept;
    }).error);
    EXPECT_EQ(Context::kInvalidValue, callProbe(*context, [&](ext_context, uint32_t, ext_value*) {
        return kept;
    }).error);
    // Plain values are valid whoever made them; a word that is no script value is not.
    for (vm::Atom plain : {vm::kUndefinedAtom, vm::kTrueAtom, vm::integerAtom(-7)}) {
        Context::CallResult result = callProbe(*context, [&](ext_context, uint32_t, ext_value*) { return plain; });
        EXPECT_EQ(0, result.error);
        EXPECT_EQ(plain, result.value);
    }
    EXPECT_EQ(Context::kInvalidValue, callProbe(*context, [](ext_context, uint32_t, ext_value*) {
        return ext_value(0x1000);
    }).error);
    EXPECT_EQ(0, values.pinned);
}

TEST_F(ExtensionTest, ArgumentsReachTheFunctionAsHandles)
{
    auto context = create("test.probe");
    std::vector<std::string> seen;
    auto record = [&](ext_context, uint32_t count, ext_value* arguments) {
        seen.push_back(std::to_string(count) + (arguments ? " array" : " null"));
        for (uint32_t i = 0; i < count; ++i)
            seen.push_back(std::to_string(arguments[i]));
        return ext_value(0);
    };
    EXPECT_EQ(0, callProbe(*context, record).error);
    EXPECT_EQ(0, callProbe(*context, record, {vm::kNullObjectAtom, vm::kNullStringAtom, vm::kUndefinedAtom}).error);
    EXPECT_EQ((std::vector<std::string>{"0 null", "3 array", "0", "0", std::to_string(vm::kUndefinedAtom)}), seen);
}

TEST_F(ExtensionTest, BitmapLeftAcquiredIsUnlockedAndRaises3503OnlyForCalls)
{
    vm::Atom bitmap = values.bitmap(4, 2);
    // An initializer gets no values; the test hands it the bitmap as an earlier C call would.
    probe().duringInitializer = [&](ext_context handle) {
        Context::contextForHandle(handle)->handOut(bitmap);
        ext_bitmap_info info;
        EXPECT_EQ(EXT_OK, ext_acquire_bitmap(bitmap, &info));
    };
    auto context = create("test.probe", "init");
    ASSERT_TRUE(context);
    EXPECT_EQ(0, FakeScriptValues::objectOf(bitmap).locks);

    Context::CallResult result = callProbe(*context, [](ext_context, uint32_t, ext_value* arguments) {
        ext_bitmap_info info;
        EXPECT_EQ(EXT_OK, ext_acquire_bitmap(arguments[0], &info));
        return arguments[0];
    }, {bitmap});
    EXPECT_EQ(Context::kInvalidState, result.error);
    EXPECT_EQ(0, FakeScriptValues::objectOf(bitmap).locks);
}

TEST_F(ExtensionTest, DisposeRunsTheFinalizerOnceAndClosesTheHandle)
{
    auto context = create("test.probe");
    ext_context handle = context->handle();
    void* data = nullptr;
    probe().duringFinalizer = [&](ext_context finalized) {
        EXPECT_EQ(EXT_OK, ext_get_context_data(finalized, &data));
    };
    context->nativeData = &data;
    context->dispose();
    context->dispose();
    EXPECT_EQ(1, probe().finalizerCalls);
    EXPECT_EQ(&data, data);
    EXPECT_EQ(Context::kDisposedError, context->call("twice", nullptr, 0).error);
    EXPECT_EQ(nullptr, Context::contextForHandle(handle));
    EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_dispatch_status_async(handle, reinterpret_cast<const uint8_t*>("c"),
                                                              reinterpret_cast<const uint8_t*>("status")));

    // Another live context's call sees the disposed handle as unknown.
    auto other = create("test.probe");
    callProbe(*other, [&](ext_context, uint32_t, ext_value*) {
        void* out = nullptr;
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_get_context_data(handle, &out));
        EXPECT_EQ(EXT_INVALID_ARGUMENT, ext_set_context_data(handle, nullptr));
        return ext_value(0);
    });
    // A context collected undisposed is disposed then.
    other.reset();
    EXPECT_EQ(2, probe().finalizerCalls);
}

TEST_F(ExtensionTest, NestedCallsShareTheHandleSetAndFreeTheirOwnBuffers)
{
    auto context = create("test.probe");
    vm::Atom text = values.string("outer");
    ext_value madeInside = 0;
    int depth = 0;
    Context::CallResult result = callProbe(*context, [&](ext_context, uint32_t, ext_value*) {
        if (depth++ == 0) {
            EXPECT_EQ(0, context->call("probe", nullptr, 0).error);
            // The inner call's text is gone with it; its value lives on in the outer call.
            return madeInside;
        }
        ext_new_double(0.5, &madeInside);
        return ext_value(0);
    }, {text});
    EXPECT_EQ(0, result.error);
    EXPECT_EQ(madeInside, result.value);
    EXPECT_EQ(nullptr, Context::currentContext());
}

} // namespace
} // namespace extensions::testing
