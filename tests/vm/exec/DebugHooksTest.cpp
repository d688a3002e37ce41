// What an attached debugger hears from running code: method entries, line and file marks of
// interpreted and compiled methods, the caller's line again after a return, and records that
// stay balanced when exceptions unwind.

#include "InterpreterFixture.h"
#include "abc/AbcTestSupport.h"

#include "vm/abc/Multiname.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cctype>
#include <map>

namespace exectest {

namespace {

using vm::Atom;

// Halts at every line and writes each halt as a line of text: "enter NAME" for a method entry,
// "line N NAME@FILE depth D", or "return ..." for the caller's line reported again after a return.
class RecordingDebugger : public vm::VMDebugger {
public:
    explicit RecordingDebugger(vm::VMCore* core) : vm::VMDebugger(core) { stepInto(); }

    bool filterException(vm::Exception*, bool) override { return false; }

    std::map<const vm::MethodInfo*, std::string> names;
    std::vector<std::string> events;

protected:
    void methodEntered(vm::MethodEnv* env) override
    {
        events.push_back("enter " + nameOf(env->method()));
        lastLines.erase(frameAt(0));
    }
    void enterDebugger() override
    {
        vm::ScriptStackNode* node = frameAt(0);
        // Only a return repeats the line a frame last halted at.
        auto last = lastLines.find(node);
        const bool afterReturn = last != lastLines.end() && last->second == node->line;
        lastLines[node] = node->line;
        std::string file = node->fileName ? text(node->fileName) : "?";
        events.push_back(std::string(afterReturn ? "return " : "line ") + std::to_string(node->line) + " " +
                         nameOf(node->method) + "@" + file + " depth " + std::to_string(node->depth));
        stepInto();
    }

private:
    std::string nameOf(const vm::MethodInfo* method) const
    {
        auto found = names.find(method);
        return found == names.end() ? "?" : found->second;
    }
    static std::string text(vm::String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }

    std::map<const vm::ScriptStackNode*, int32_t> lastLines;
};

// A compiled method's body as the compiler lays out its debug entries: the record at entry, the
// marks of its source, middle run on line 10 (its call), the record unlinked before the return.
Atom compiledBody(vm::MethodEnv* env, const std::function<void()>& middle)
{
    vm::AotFrame frame(env);
    vm::ScriptStackNode node;
    int32_t position = 0;
    vm::aotDebugEnter(env, &node, nullptr, nullptr, &position, 2);
    vm::aotDebugLine(&node, 10);
    position = 4;
    middle();
    vm::aotDebugLine(&node, 10);
    vm::aotDebugLine(&node, 11);
    vm::aotDebugExit(&node);
    return vm::kUndefinedAtom;
}

class DebugHooksTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        debugger = new RecordingDebugger(core);
        ASSERT_EQ(thrown([&] {
                      compiled = load("returnvoid");
                      compiledReceiver = compiled->initScript()->toAtom();
                  }),
                  "");
        debugger->names[compiled->method()] = "compiled";
        baseDepth = core->scriptStackHead ? core->scriptStackHead->depth : 0;
    }
    void TearDown() override
    {
        core->debugger = nullptr;
        delete debugger;
        InterpreterTest::TearDown();
    }

    // An interpreted method with this code, named for the reports.
    vm::ScriptInitEnv* interpreted(const std::string& code, const char* name,
                                   const std::vector<Handler>& handlers = {})
    {
        vm::ScriptInitEnv* env = nullptr;
        EXPECT_EQ(thrown([&] {
                      env = load(code, 0, 8, 4, 4, handlers);
                      env->initScript();
                  }),
                  "");
        debugger->names[env->method()] = name;
        return env;
    }
    static Atom call(vm::ScriptInitEnv* env)
    {
        Atom argv[1] = {env->global()->toAtom()};
        return env->invoke(0, argv);
    }
    std::string depth(int32_t d) const { return " depth " + std::to_string(baseDepth + d); }

    RecordingDebugger* debugger = nullptr;
    vm::ScriptInitEnv* compiled = nullptr;
    Atom compiledReceiver = vm::kUndefinedAtom;
    int32_t baseDepth = 0;
};

} // namespace

TEST_F(DebugHooksTest, InterpretedMethodsReportEntryFilesAndChangedLines)
{
    vm::ScriptInitEnv* env =
        interpreted("debugline 2; debugfile 8; debugline 3; debugline 3; debugline 4; debugline 2; returnvoid", "m");
    core->debugger = debugger;
    vm::ScriptStackNode* head = core->scriptStackHead;
    EXPECT_EQ(thrown([&] { call(env); }), "");
    EXPECT_EQ(debugger->events, (std::vector<std::string> {
                                    "enter m",
                                    "line 2 m@?" + depth(1),
                                    "line 3 m@hello" + depth(1),
                                    "line 4 m@hello" + depth(1),
                                    "line 2 m@hello" + depth(1),
                                }))
        << "a repeated line is reported once";
    EXPECT_EQ(core->scriptStackHead, head);
    EXPECT_EQ(env->invocationCount(), 1u);
}

TEST_F(DebugHooksTest, CompiledMethodsReportTheirMarksAndSeeTheirLineAgainAfterACall)
{
    vm::ScriptInitEnv* callee = interpreted("debugfile 8; debugline 3; returnvoid", "callee");
    core->debugger = debugger;
    vm::ScriptStackNode* head = core->scriptStackHead;
    EXPECT_EQ(thrown([&] { compiledBody(compiled, [&] { call(callee); }); }), "");
    EXPECT_EQ(debugger->events, (std::vector<std::string> {
                                    "enter compiled",
                                    "line 10 compiled@x" + depth(1),
                                    "enter callee",
                                    "line 3 callee@hello" + depth(2),
                                    "return 10 compiled@x" + depth(1),
                                    "line 11 compiled@x" + depth(1),
                                }))
        << "line 10 after the call is the line already reported on the return";
    EXPECT_EQ(core->scriptStackHead, head);
    EXPECT_EQ(compiled->invocationCount(), 1u);
    EXPECT_EQ(callee->invocationCount(), 1u);
}

TEST_F(DebugHooksTest, ACompiledRecordCarriesItsFramesCodePosition)
{
    core->debugger = debugger;
    const int32_t* position = nullptr;
    int32_t seen = -1;
    compiledBody(compiled, [&] {
        position = static_cast<const int32_t*>(core->scriptStackHead->codePosition);
        seen = *position;
    });
    EXPECT_NE(position, nullptr);
    EXPECT_EQ(seen, 4) << "the record reads the body's position variable as it changes";
}

TEST_F(DebugHooksTest, NothingIsReportedOrLinkedWithoutADebugger)
{
    vm::ScriptInitEnv* callee = interpreted("debugfile 8; debugline 3; returnvoid", "callee");
    vm::ScriptStackNode* head = core->scriptStackHead;
    vm::ScriptStackNode* headInside = nullptr;
    EXPECT_EQ(thrown([&] {
                  compiledBody(compiled, [&] {
                      headInside = core->scriptStackHead;
                      call(callee);
                  });
              }),
              "");
    EXPECT_TRUE(debugger->events.empty());
    EXPECT_EQ(headInside, head) << "no record is linked";
    EXPECT_EQ(core->scriptStackHead, head);
    EXPECT_EQ(compiled->invocationCount(), 0u);
    EXPECT_EQ(callee->invocationCount(), 0u);
}

TEST_F(DebugHooksTest, ADebuggerAttachedDuringACallLeavesThatCallsFrameAlone)
{
    vm::ScriptInitEnv* callee = interpreted("debugline 3; returnvoid", "callee");
    vm::ScriptStackNode* head = core->scriptStackHead;
    EXPECT_EQ(thrown([&] {
                  compiledBody(compiled, [&] {
                      core->debugger = debugger;
                      call(callee);
                  });
              }),
              "");
    EXPECT_EQ(debugger->events, (std::vector<std::string> {
                                    "enter callee",
                                    "line 3 callee@?" + depth(1),
                                }))
        << "the caller has no record, and its marks reach no other frame";
    EXPECT_EQ(core->scriptStackHead, head) << "the caller's exit pops no record it did not link";
}

TEST_F(DebugHooksTest, ExceptionsUnwindingThroughMethodsKeepTheRecordsBalanced)
{
    vm::ScriptInitEnv* thrower = interpreted("debugfile 8; debugline 7; pushbyte 1; throw", "thrower");
    core->debugger = debugger;
    vm::ScriptStackNode* head = core->scriptStackHead;
    std::string trace;
    EXPECT_EQ(thrown([&] {
                  vm::TryFrame frame(core);
                  frame.catchAction = vm::TryFrame::kCatchHere;
                  try {
                      compiledBody(compiled, [&] { call(thrower); });
                      frame.leave();
                  } catch (const vm::ScriptUnwind&) {
                      frame.beginCatch();
                      vm::StackTrace* stack = core->currentException->stackTrace;
                      ASSERT_NE(stack, nullptr);
                      vm::String* s = stack->format(core);
                      for (int32_t i = 0; i < s->length(); ++i)
                          trace += char(s->charAt(i));
                  }
              }),
              "");
    EXPECT_NE(trace.find("[hello:7]"), std::string::npos) << trace;
    EXPECT_NE(trace.find("[x:10]"), std::string::npos) << trace;
    EXPECT_EQ(core->scriptStackHead, head);
    ASSERT_EQ(debugger->events.size(), 4u);
    EXPECT_EQ(debugger->events.back(), "line 7 thrower@hello" + depth(2)) << "unwinding is no return";

    // The same calls run again at the same depths.
    debugger->events.clear();
    EXPECT_EQ(thrown([&] { compiledBody(compiled, [&] { call(thrower); }); }), "1");
    EXPECT_EQ(core->scriptStackHead, head);
    ASSERT_EQ(debugger->events.size(), 4u);
    EXPECT_EQ(debugger->events[1], "line 10 compiled@x" + depth(1));
    EXPECT_EQ(debugger->events[3], "line 7 thrower@hello" + depth(2));
}

TEST_F(DebugHooksTest, ACompiledCatchGoesOnInItsOwnRecord)
{
    vm::ScriptInitEnv* thrower = interpreted("debugline 7; pushbyte 1; throw", "thrower");
    core->debugger = debugger;
    EXPECT_EQ(thrown([&] {
                  compiledBody(compiled, [&] {
                      vm::ScriptStackNode* own = core->scriptStackHead;
                      vm::TryFrame frame(core);
                      try {
                          call(thrower);
                          frame.leave();
                      } catch (const vm::ScriptUnwind&) {
                          frame.beginCatch();
                      }
                      vm::aotDebugFile(own, 8);
                      vm::aotDebugLine(own, 12);
                  });
              }),
              "");
    ASSERT_GE(debugger->events.size(), 3u);
    EXPECT_EQ(*(debugger->events.end() - 3), "line 12 compiled@hello" + depth(1));
    EXPECT_EQ(*(debugger->events.end() - 2), "line 10 compiled@hello" + depth(1));
    EXPECT_EQ(debugger->events.back(), "line 11 compiled@hello" + depth(1));
}

TEST_F(DebugHooksTest, AnInterpretedCatchGoesOnInItsOwnRecord)
{
    vm::ScriptInitEnv* env =
        interpreted("debugline 1; A: pushbyte 1; throw; B: C: debugline 2; returnvoid", "m", {{"A", "B", "C"}});
    core->debugger = debugger;
    vm::ScriptStackNode* head = core->scriptStackHead;
    EXPECT_EQ(thrown([&] { call(env); }), "");
    EXPECT_EQ(debugger->events, (std::vector<std::string> {
                                    "enter m",
                                    "line 1 m@?" + depth(1),
                                    "line 2 m@?" + depth(1),
                                }));
    EXPECT_EQ(core->scriptStackHead, head);
}

TEST_F(DebugHooksTest, NativesAreTracedButNotEntered)
{
    vm::MethodEnv* native = nullptr;
    Atom argv[1] = {vm::kUndefinedAtom};
    ASSERT_EQ(thrown([&] {
                  vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
                  Atom classArgv[1] = {errorClass->toAtom()};
                  argv[0] = errorClass->construct(0, classArgv);
                  vm::Multiname name;
                  toplevel->publicName(core->internConstantString("getStackTrace"), name);
                  vm::VTable* vtable = toplevel->vtableOfAtom(argv[0]);
                  native = vtable->methodAt(vm::TraitsBindings::idOf(toplevel->lookupBinding(vtable->traits(), &name)));
              }),
              "");
    ASSERT_TRUE(native->method()->isNative());
    debugger->names[native->method()] = "native";
    core->debugger = debugger;
    auto* sink = new (collector) abctest::CapturingSink();
    core->setConsoleSink(sink);
    debugger->setTraceLevel(0, vm::VMDebugger::kTraceMethods);
    EXPECT_EQ(thrown([&] { compiledBody(compiled, [&] { native->invoke(0, argv); }); }), "");
    core->setConsoleSink(nullptr);
    const size_t second = sink->captured.find(" QVMINF: MTHD ", sink->captured.find(" QVMINF: MTHD ") + 1);
    ASSERT_NE(second, std::string::npos) << sink->captured;
    EXPECT_NE(sink->captured.find("getStackTrace ()\n", second), std::string::npos) << sink->captured;
    EXPECT_EQ(debugger->events, (std::vector<std::string> {
                                    "enter compiled",
                                    "line 10 compiled@x" + depth(1),
                                    "line 11 compiled@x" + depth(1),
                                }))
        << "a native is no step target, and its return does not leave the stepping frame";
}

namespace {

// Halts where asked and hands each halt to the test, which may step on.
class SteppingDebugger : public vm::VMDebugger {
public:
    explicit SteppingDebugger(vm::VMCore* core) : vm::VMDebugger(core) {}

    bool filterException(vm::Exception*, bool) override { return false; }

    std::function<void(vm::ScriptStackNode*)> onHalt;
    std::vector<std::string> halts;
    bool watchHit = false;
    int32_t watchAsks = 0;

protected:
    bool hitWatchpoint() override
    {
        ++watchAsks;
        return watchHit;
    }
    void enterDebugger() override
    {
        vm::ScriptStackNode* node = frameAt(0);
        halts.push_back(std::to_string(node->line) + " depth " + std::to_string(node->depth));
        if (onHalt)
            onHalt(node);
    }
};

class VMDebuggerTest : public DebugHooksTest {
protected:
    void SetUp() override
    {
        DebugHooksTest::SetUp();
        stepping = new SteppingDebugger(core);
    }
    void TearDown() override
    {
        core->debugger = nullptr;
        core->setConsoleSink(nullptr);
        delete stepping;
        DebugHooksTest::TearDown();
    }
    // Compiled bodies nested depth deep: each marks line 10, calls the next, marks 10 and 11.
    void nest(int32_t depth, const std::function<void()>& innermost)
    {
        if (depth == 0) {
            innermost();
            return;
        }
        compiledBody(compiled, [&] { nest(depth - 1, innermost); });
    }
    std::string at(int32_t line, int32_t d) const { return std::to_string(line) + depth(d); }

    SteppingDebugger* stepping = nullptr;
};

} // namespace

TEST_F(VMDebuggerTest, StepOverStaysAtOrAboveItsDepthAndAReturnStopsInTheCaller)
{
    core->debugger = stepping;
    stepping->stepInto();
    stepping->onHalt = [&](vm::ScriptStackNode* node) {
        const size_t n = stepping->halts.size();
        if (node->depth < baseDepth + 3 && n < 3)
            stepping->stepInto();
        else if (n < 5)
            stepping->stepOver();
        else if (n == 5)
            stepping->stepOut();
    };
    EXPECT_EQ(thrown([&] { nest(3, [] {}); }), "");
    EXPECT_EQ(stepping->halts, (std::vector<std::string> {
                                   at(10, 1), at(10, 2), at(10, 3),
                                   at(11, 3),
                                   at(10, 2),
                                   at(10, 1),
                               }))
        << "over at depth 3 stops at its next line, a return at the caller's line, out leaves depth 2";
}

TEST_F(VMDebuggerTest, StepContinueResumesTheStepThatAHaltInterrupted)
{
    core->debugger = stepping;
    stepping->stepInto();
    stepping->onHalt = [&](vm::ScriptStackNode*) {
        if (stepping->halts.size() > 1)
            return;
        EXPECT_FALSE(stepping->stepState().active) << "idle while halted";
        stepping->stepContinue();
        EXPECT_TRUE(stepping->stepState().active);
        EXPECT_EQ(stepping->stepState().depth, -1);
    };
    EXPECT_EQ(thrown([&] { nest(2, [] {}); }), "");
    EXPECT_EQ(stepping->halts, (std::vector<std::string> {at(10, 1), at(10, 2)}));
}

TEST_F(VMDebuggerTest, FrameCountIsCappedAt500)
{
    core->debugger = stepping;
    int32_t count = -1;
    int32_t deepestDepth = -1;
    EXPECT_EQ(thrown([&] {
                  nest(600, [&] {
                      count = stepping->frameCount();
                      if (vm::ScriptStackNode* deepest = stepping->frameAt(599))
                          deepestDepth = deepest->depth;
                  });
              }),
              "");
    EXPECT_EQ(count, 500);
    EXPECT_EQ(deepestDepth, baseDepth + 1) << "frames past the count are still reachable";
    EXPECT_EQ(stepping->frameAt(-1), nullptr);
}

TEST_F(VMDebuggerTest, BreakpointsNeedALineRecordAndARepeatedLineNeitherTracesNorStops)
{
    vm::DebuggerSourceFile& hello = stepping->sourceFile("hello");
    EXPECT_FALSE(hello.setBreakpoint(3)) << "no line record yet";
    hello.addLine(3);
    hello.addLine(0);
    EXPECT_TRUE(hello.setBreakpoint(3));
    EXPECT_FALSE(hello.setBreakpoint(0));
    EXPECT_FALSE(hello.setBreakpoint(-2));
    auto* sink = new (collector) abctest::CapturingSink();
    core->setConsoleSink(sink);
    stepping->setTraceLevel(0, vm::VMDebugger::kTraceMethodsAndLines);
    vm::ScriptInitEnv* env = interpreted("debugfile 8; debugline 3; debugline 3; debugline 4; debugline 3; returnvoid", "m");
    core->debugger = stepping;
    EXPECT_EQ(thrown([&] { call(env); }), "");
    EXPECT_EQ(stepping->halts, (std::vector<std::string> {at(3, 1), at(3, 1)})) << "line 3 twice in a row halts once";

    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = sink->captured.find('\n', from)) != std::string::npos; from = end + 1)
        if (sink->captured.find(" QVMINF: LINE ", from) < end)
            lines.push_back(sink->captured.substr(sink->captured.find(' ', from), end + 1 - sink->captured.find(' ', from)));
    EXPECT_EQ(lines, (std::vector<std::string> {" QVMINF: LINE    3\t\t hello\n", " QVMINF: LINE    4\t\t hello\n",
                                                " QVMINF: LINE    3\t\t hello\n"}))
        << sink->captured;
    const size_t first = sink->captured.find(" QVMINF: LINE ");
    ASSERT_GT(first, 0u);
    EXPECT_TRUE(std::isdigit(uint8_t(sink->captured[first - 1]))) << "each record starts with the elapsed milliseconds";

    hello.clearBreakpoint(3);
    stepping->halts.clear();
    EXPECT_EQ(thrown([&] { call(env); }), "");
    EXPECT_TRUE(stepping->halts.empty());
}

TEST_F(VMDebuggerTest, AWatchIsAskedAtEachNewLineOnlyWhileWatching)
{
    core->debugger = stepping;
    stepping->watchHit = true;
    EXPECT_EQ(thrown([&] { nest(2, [] {}); }), "");
    EXPECT_EQ(stepping->watchAsks, 0);
    EXPECT_TRUE(stepping->halts.empty());

    stepping->setWatching(true);
    EXPECT_EQ(thrown([&] { nest(2, [] {}); }), "");
    EXPECT_EQ(stepping->halts, (std::vector<std::string> {at(10, 1), at(10, 2), at(11, 2), at(11, 1)}))
        << "a repeated line and a return into the caller ask no watch";
    EXPECT_EQ(stepping->watchAsks, 4);

    stepping->setWatching(false);
    stepping->halts.clear();
    EXPECT_EQ(thrown([&] { nest(2, [] {}); }), "");
    EXPECT_TRUE(stepping->halts.empty());
}

// A block loaded while the debugger is attached gives its source files the lines that carry line
// records, which breakpoints then take, and its registers the names its debug records give.
TEST_F(VMDebuggerTest, ALoadedBlockGivesItsLinesAndRegisterNames)
{
    core->debugger = stepping;
    vm::ScriptInitEnv* env = interpreted("debugfile 8; debug 1 2 0 0; debug 1 3 0 0; debugline 3; debug 1 3 2 0; "
                                         "debugline 5; returnvoid",
                                         "m");
    vm::DebuggerSourceFile* hello = stepping->findSourceFile("hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(hello->hasLine(3));
    EXPECT_TRUE(hello->hasLine(5));
    EXPECT_FALSE(hello->setBreakpoint(4));
    EXPECT_TRUE(hello->setBreakpoint(5));
    // The method's lines 3 to 5, the first line record 12 bytes into its code.
    ASSERT_EQ(hello->functions().size(), 1u);
    EXPECT_EQ(hello->functions()[0].method, env->method());
    EXPECT_EQ(hello->functions()[0].firstLine, 3);
    EXPECT_EQ(hello->functions()[0].lastLine, 5);
    EXPECT_EQ(hello->functions()[0].firstOffset, 12);
    const std::vector<std::string>* names = stepping->registerNames(env->method());
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, (std::vector<std::string> {"x", "", "y"})) << "a register keeps the first name it is given";
    EXPECT_EQ(thrown([&] { call(env); }), "");
    EXPECT_EQ(stepping->halts, (std::vector<std::string> {at(5, 1)}));
}

TEST_F(VMDebuggerTest, BreakpointsSetTwiceOrClearedInOtherFilesStillHalt)
{
    vm::DebuggerSourceFile& hello = stepping->sourceFile("hello");
    vm::DebuggerSourceFile& other = stepping->sourceFile("other");
    hello.addLine(3);
    other.addLine(5);
    vm::ScriptInitEnv* env = interpreted("debugfile 8; debugline 3; returnvoid", "m");
    core->debugger = stepping;
    const auto halts = [&] {
        stepping->halts.clear();
        EXPECT_EQ(thrown([&] { call(env); }), "");
        return stepping->halts.size();
    };
    EXPECT_TRUE(hello.setBreakpoint(3));
    EXPECT_TRUE(hello.setBreakpoint(3));
    EXPECT_TRUE(other.setBreakpoint(5));
    other.clearBreakpoint(5);
    other.clearBreakpoint(5);
    other.clearAllBreakpoints();
    EXPECT_EQ(halts(), 1u) << "clearing another file's breakpoints leaves this one";
    hello.clearBreakpoint(3);
    EXPECT_EQ(halts(), 0u) << "a breakpoint set twice goes with one clear";
    EXPECT_TRUE(other.setBreakpoint(5));
    stepping->clearAllBreakpoints();
    EXPECT_TRUE(hello.setBreakpoint(3));
    EXPECT_EQ(halts(), 1u) << "a breakpoint set after clearing them all";
}

} // namespace exectest
