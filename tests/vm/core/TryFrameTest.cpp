#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UnwindGuard.h"

#include "support/TestCore.h"
#include "support/TestObjects.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vm;

namespace {
class TryFrameTest : public vmtest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        vmtest::installErrorClasses(core);
    }

    std::string text(String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }

    // Three native frames deep, each owning heap memory, the third throws.
    void level3() { throwFrom(3); }
    void level2()
    {
        auto owned = std::make_unique<std::vector<int>>(1000, 2);
        ScriptStackNode node(core, core->newStringLatin1("[level2]"));
        level3();
    }
    void level1()
    {
        std::string owned(4096, 'x');
        MethodFrame frame;
        frame.enter(core, static_cast<MethodEnv*>(nullptr));
        level2();
        frame.exit(core);
    }
    void throwFrom(int depth) { core->throwErrorOfType(BuiltinErrorClass::RangeError, 1003, core->intToString(depth)); }
};

struct Context : CodeContext {
    CompatibilityFlags* flags = nullptr;
    CompatibilityFlags* compatibility() const override { return flags; }
    int32_t apiVersion() const override { return 9; }
};
} // namespace

TEST_F(TryFrameTest, ThrowThreeFramesDeepReachesTheInnermostFrame)
{
    ScriptStackNode outerNode(core, core->newStringLatin1("[outer]"));
    MethodFrame* chainBefore = core->methodFrameChain;
    TryFrame outer(core);
    outer.catchAction = TryFrame::kCatchHere;
    bool outerCaught = false;
    try {
        TryFrame inner(core);
        inner.catchAction = TryFrame::kCatchHere;
        try {
            level1();
            FAIL() << "the throw returned";
        } catch (const ScriptUnwind& unwind) {
            EXPECT_EQ(unwind.frame, &inner);
            inner.beginCatch();
            Exception* exception = core->currentException;
            auto* error = static_cast<vmtest::TestErrorObject*>(atomPointer(exception->value));
            EXPECT_EQ(error->errorId, 1003);
            EXPECT_EQ(text(error->message), "Error #1003");
            EXPECT_EQ(core->scriptStackHead, &outerNode);
            EXPECT_EQ(core->methodFrameChain, chainBefore);
            EXPECT_EQ(core->innermostTryFrame, &outer);
            ASSERT_NE(exception->stackTrace, nullptr);
            EXPECT_EQ(exception->stackTrace->depth, 2);
        }
        outer.leave();
    } catch (const ScriptUnwind&) {
        outer.beginCatch();
        outerCaught = true;
    }
    EXPECT_FALSE(outerCaught);
    EXPECT_EQ(core->innermostTryFrame, nullptr);
    EXPECT_EQ(core->firstTryFrames, 1);
    EXPECT_EQ(core->catchActions, std::vector<int32_t> {TryFrame::kCatchHere});
}

TEST_F(TryFrameTest, AFrameLeftByUnwindingPassesTheThrowOutward)
{
    TryFrame outer(core);
    gc::GC::ScratchMark mark;
    void* before = collector->scratchPush(0, mark);
    try {
        TryFrame uncaught(core);
        collector->scratchPush(512, mark);
        core->throwAtom(integerAtom(99));
    } catch (const ScriptUnwind&) {
        outer.beginCatch();
        EXPECT_EQ(core->currentException->value, integerAtom(99));
    }
    gc::GC::ScratchMark after;
    EXPECT_EQ(collector->scratchPush(0, after), before);
    EXPECT_EQ(core->innermostTryFrame, nullptr);
}

TEST_F(TryFrameTest, LeaveKeepsTheScriptStackHead)
{
    TryFrame frame(core);
    ScriptStackNode* node = new ScriptStackNode(core, core->newStringLatin1("[render]"));
    frame.leave();
    EXPECT_EQ(core->scriptStackHead, node);
    delete node;
    EXPECT_EQ(core->scriptStackHead, nullptr);
}

TEST_F(TryFrameTest, WillBeCaughtFollowsCatchActions)
{
    Exception* exception = Exception::create(core, integerAtom(1));
    TryFrame outer(core);
    outer.catchAction = TryFrame::kCatchHere;
    {
        TryFrame inner(core);
        inner.catchAction = TryFrame::kPassOn;
        EXPECT_TRUE(core->willBeCaught(exception));
        outer.catchAction = TryFrame::kReportUncaught;
        EXPECT_FALSE(core->willBeCaught(exception));
        outer.catchAction = TryFrame::kScriptHandlers;
        EXPECT_FALSE(core->willBeCaught(exception));
        const uint8_t* position = nullptr;
        ScriptStackNode node(core, core->newStringLatin1("[compiled]"));
        node.codePosition = &position;
        EXPECT_TRUE(core->willBeCaught(exception));
    }
}

namespace {
// Stand-ins for methods: collected objects that print as "m1" and "m2".
MethodInfo* firstMethod = nullptr;
MethodInfo* secondMethod = nullptr;

void writeTestMethodName(TextWriter& writer, const MethodInfo* method)
{
    writer.writeCString(method == firstMethod ? "m1" : "m2");
}
} // namespace

TEST_F(TryFrameTest, StackTraceText)
{
    firstMethod = reinterpret_cast<MethodInfo*>(new (collector) vmtest::TestErrorObject());
    secondMethod = reinterpret_cast<MethodInfo*>(new (collector) vmtest::TestErrorObject());
    core->methodNameWriter = writeTestMethodName;
    StackTrace* trace = StackTrace::create(collector, 3);
    trace->elements[0] = {firstMethod, 7, nullptr, core->newStringLatin1("a;b;C.as")};
    trace->elements[1] = {reinterpret_cast<MethodInfo*>(StackTrace::kNativeCallMarker), 0, nullptr, nullptr};
    trace->elements[2] = {secondMethod, 3, nullptr, core->newStringLatin1("c:\\src;;x.as")};
    EXPECT_EQ(text(trace->format(core)), "\tat m1[a/b/C.as:7]\n\tat m2[c:\\src\\x.as:3]");
    EXPECT_EQ(trace->format(core), trace->format(core));

    StackTrace* deep = StackTrace::create(collector, 70);
    for (int i = 0; i < 70; ++i)
        deep->elements[i] = {firstMethod, 0, nullptr, nullptr};
    std::string lines = text(deep->format(core));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 63);
}

TEST_F(TryFrameTest, CodeContextsChooseCompatibilityAndApiVersion)
{
    EXPECT_TRUE(core->noScriptRunning());
    EXPECT_EQ(core->currentCompatibility(), core->defaultCompatibility);
    Context context;
    context.flags = CompatibilityFlags::create(collector, 3);
    MethodFrame frame;
    frame.enter(core, &context);
    EXPECT_EQ(core->currentCompatibility(), context.flags);
    EXPECT_EQ(core->currentApiVersion(), 9);
    EXPECT_TRUE(core->noScriptRunning());
    MethodFrame method;
    method.enter(core, static_cast<MethodEnv*>(nullptr));
    EXPECT_FALSE(core->noScriptRunning());
    method.exit(core);
    frame.exit(core);
    EXPECT_EQ(core->currentApiVersion(), 0);
}

TEST_F(TryFrameTest, ErrorMessagesDependOnTheDebugger)
{
    EXPECT_EQ(text(core->errorMessage(1009)), "Error #1009");
    EXPECT_EQ(text(core->errorMessage(1234)), "Error #1234");
    String* a = core->newStringLatin1("f");
    String* b = core->newStringLatin1("2");
    String* c = core->newStringLatin1("3");
    EXPECT_EQ(text(core->formatErrorMessage(1063, a, b, c)), "Error #1063");

    struct Accepting : VMDebugger {
        bool filterException(Exception*, bool) override { return true; }
    } debugger;
    core->debugger = &debugger;
    EXPECT_EQ(text(core->errorMessage(1009)), "Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(text(core->formatErrorMessage(1063, a, b, c)), "Error #1063: Argument count mismatch on f. Expected 2, got 3.");
    EXPECT_EQ(text(core->errorMessage(1234)), "Error #1234");
    core->debugger = nullptr;
}

TEST_F(TryFrameTest, DebuggerIsOfferedUncaughtExceptions)
{
    struct Recording : VMDebugger {
        bool filterException(Exception*, bool willBeCaught) override
        {
            answers.push_back(willBeCaught);
            return true;
        }
        std::vector<bool> answers;
    } debugger;
    core->debugger = &debugger;
    TryFrame frame(core);
    frame.catchAction = TryFrame::kReportUncaught;
    try {
        core->throwAtom(kTrueAtom);
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        EXPECT_TRUE(core->currentException->flags & Exception::kOfferedToDebugger);
    }
    core->debugger = nullptr;
    EXPECT_EQ(debugger.answers, std::vector<bool> {false});
}

TEST_F(TryFrameTest, UnwindGuardRepairsTheCoreAfterAnAbort)
{
    UnwindGuard guard(core);
    EXPECT_TRUE(guard.linked());
    // The heap's abort calls unwind and then long-jumps over these frames,
    // whose destructors never run.
    alignas(ScriptStackNode) unsigned char nodeMemory[sizeof(ScriptStackNode)];
    alignas(TryFrame) unsigned char frameMemory[sizeof(TryFrame)];
    new (nodeMemory) ScriptStackNode(core, core->newStringLatin1("[deep]"));
    new (frameMemory) TryFrame(core);
    MethodFrame method;
    method.enter(core, static_cast<MethodEnv*>(nullptr));
    EXPECT_NE(core->scriptStackHead, nullptr);
    guard.unwind();
    EXPECT_FALSE(guard.linked());
    EXPECT_EQ(core->scriptStackHead, nullptr);
    EXPECT_EQ(core->innermostTryFrame, nullptr);
    EXPECT_EQ(core->methodFrameChain, nullptr);
}
