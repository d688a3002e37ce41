// The core's view of running script code: which handler takes an exception, whether a throw will be
// caught, the running methods, the values of a frame and stack traces without a debugger.

#include "InterpreterFixture.h"

#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/exec/Interpreter.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ErrorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace exectest {
namespace {

using vm::Atom;

// Answers what the core tells it, takes nothing, and lets a test look at the throwing frame.
struct ProbingDebugger : vm::VMDebugger {
    bool filterException(vm::Exception*, bool willBeCaught) override
    {
        answers.push_back(willBeCaught);
        if (probe)
            probe();
        return false;
    }
    std::vector<bool> answers;
    std::function<void()> probe;
};

struct Collected : vm::ScriptStackNode::ValueVisitor {
    void visit(Atom value) override { values.push_back(value); }
    bool has(Atom value) const { return std::find(values.begin(), values.end(), value) != values.end(); }
    std::vector<Atom> values;
};

class HandlerSearchTest : public InterpreterTest {
protected:
    void TearDown() override
    {
        core->debugger = nullptr;
        core->reportCaughtExceptions = false;
        InterpreterTest::TearDown();
    }

    // Runs the program behind a native frame that reports every exception as uncaught, so that only
    // the program's own handlers can make a throw count as caught.
    void runBehindUncaughtBoundary(const std::string& code, const std::vector<Handler>& handlers)
    {
        vm::TryFrame boundary(core);
        boundary.catchAction = vm::TryFrame::kReportUncaught;
        try {
            run(code, {}, handlers);
            boundary.leave();
        } catch (const vm::ScriptUnwind&) {
            boundary.beginCatch();
        }
    }

    ProbingDebugger debugger;
};

} // namespace

TEST_F(HandlerSearchTest, WillBeCaughtReadsTheHandlerTableOfAnInterpretedMethod)
{
    struct Case {
        const char* name;
        const char* code;
        std::vector<Handler> handlers;
        bool caught;
    };
    const Case cases[] = {
        {"any type", "A: pushstring 8; throw; B: C: returnvalue", {{"A", "B", "C"}}, true},
        {"matching type", "A: pushstring 8; throw; B: C: returnvalue", {{"A", "B", "C", 9}}, true},
        {"other type", "A: pushstring 8; throw; B: C: returnvalue", {{"A", "B", "C", 3}}, false},
        {"outside the range", "pushstring 8; throw; A: pushnull; B: C: returnvalue", {{"A", "B", "C"}}, false},
    };
    core->debugger = &debugger;
    core->reportCaughtExceptions = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debugger.answers.clear();
        EXPECT_EQ(thrown([&] { runBehindUncaughtBoundary(c.code, c.handlers); }), "");
        ASSERT_FALSE(debugger.answers.empty());
        EXPECT_EQ(debugger.answers.front(), c.caught);
    }
}

TEST_F(HandlerSearchTest, FindExceptionHandlerTakesTheFirstEntryWhoseRangeAndTypeFit)
{
    // pushbyte 1 is at 0, A at 2, the throw at 4, B at 5.
    vm::ScriptInitEnv* env = nullptr;
    Atom error = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] {
                  env = load("pushbyte 1; A: pushstring 8; throw; B: C: returnvalue; D: returnvalue", 0, 8, 4, 4,
                             {{"A", "B", "C", 3}, {"A", "B", "D"}});
                  vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                  Atom argv[2] = {vm::kUndefinedAtom, core->internConstantString("boom")->toAtom()};
                  error = toplevel->getClass(vm::kClassError)->construct(1, argv);
              }),
              "");
    vm::MethodInfo* method = env->method();
    vm::ExceptionHandlerTable* table = method->exceptionHandlers();
    ASSERT_NE(table, nullptr);
    vm::Exception* text = vm::Exception::create(core, core->internConstantString("hello")->toAtom());
    vm::Exception* typed = vm::Exception::create(core, error);
    struct Case {
        vm::Exception* exception;
        int32_t position;
        int32_t index;
    };
    const Case cases[] = {
        {typed, 2, 0}, {typed, 4, 0}, {text, 2, 1}, {text, 4, 1}, {text, 0, -1}, {typed, 5, -1},
    };
    for (const Case& c : cases) {
        int32_t index = 7;
        vm::ExceptionHandler* handler = core->findExceptionHandler(method, c.position, c.exception, index);
        EXPECT_EQ(index, c.index) << "position " << c.position;
        EXPECT_EQ(handler, c.index < 0 ? nullptr : &table->handler(c.index));
    }

    EXPECT_EQ(core->findHandlerOrRethrow(method, 4, text), &table->handler(1));
    EXPECT_EQ(thrown([&] { core->findHandlerOrRethrow(method, 5, text); }), "hello");
    EXPECT_EQ(core->currentException, text);

    text->flags |= vm::Exception::kUncatchable;
    int32_t index = 7;
    EXPECT_EQ(core->findExceptionHandler(method, 4, text, index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST_F(HandlerSearchTest, TheThrowingFrameShowsItsMethodAndValues)
{
    vm::ScriptInitEnv* env = nullptr;
    ASSERT_EQ(thrown([&] { env = load("getlocal1; throw", 1, 8, 5, 4); }), "");
    vm::VMObject* global = env->initScript();
    Atom marker = core->internConstantString("marker")->toAtom();
    vm::MethodInfo* running[2] = {};
    int32_t count = -1;
    int32_t countWithoutRoom = -1;
    Collected seen;
    debugger.probe = [&] {
        count = core->collectRunningMethods(running, 2);
        countWithoutRoom = core->collectRunningMethods(running + 1, 0);
        core->scriptStackHead->visitValues(seen);
    };
    core->debugger = &debugger;
    core->reportCaughtExceptions = true;
    EXPECT_EQ(thrown([&] {
                  vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                  Atom argv[2] = {global->toAtom(), marker};
                  vm::Interpreter::interpret(env, 1, argv);
              }),
              "marker");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(running[0], env->method());
    EXPECT_EQ(running[1], nullptr);
    EXPECT_EQ(countWithoutRoom, 1) << "capacity + 1 when more methods remain";
    EXPECT_TRUE(seen.has(global->toAtom())) << "the receiver is local 0";
    EXPECT_TRUE(seen.has(marker));
}

TEST_F(HandlerSearchTest, StackTracesWithoutADebuggerNameTheRunningMethods)
{
    // new Error() inside the interpreted script initializer, with the switch on and no debugger.
    Atom error = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] { error = run("getlocal0; pushscope; findpropstrict 3; constructprop 3 0; returnvalue"); }),
              "");
    ASSERT_EQ(vm::atomKind(error), vm::kObjectTag);
    auto* object = static_cast<vm::ErrorObject*>(vm::atomPointer(error));
    ASSERT_NE(object->stackTrace(), nullptr);
    EXPECT_EQ(text(object->getStackTrace()->toAtom()), "Error\n\tat global$init");
    // Thrown later, the error still carries the trace of where it was made.
    EXPECT_EQ(vm::Exception::create(core, error)->stackTrace, object->stackTrace());
}

} // namespace exectest
