// The interpreter on assembled programs: the same programs through the interpreter and through
// the compiled-code entries agree; edge cases of branches, arithmetic and handlers; the trace.

#include "InterpreterFixture.h"

#include "../abc/AbcTestSupport.h"
#include "TestasmBlock.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Interpreter.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLObject.h"

#include <cmath>
#include <limits>
#include <map>

namespace exectest {
namespace {

using vm::Atom;
using vm::MethodFrame;

constexpr int64_t kMaxSafe = (int64_t(1) << 53) - 1;

// What a compiled body sees: its frame, its environment and the core.
struct Compiled {
    vm::VMCore* core;
    vm::MethodEnv* env;
    MethodFrame* frame;
    Atom str(const char* s) { return core->internConstantString(s)->toAtom(); }
    const vm::Multiname* name(uint32_t index) { return env->blockEnv()->multiname(index); }
};

struct InterpretedProgram {
    const char* name;
    std::string code;
    std::vector<Atom> args;
    std::vector<Handler> handlers;
    // The same program as a compiled body would run it, through the compiled-code entries.
    std::function<Atom(Compiled&, const std::vector<Atom>&)> compiled;
    const char* expected;
};

class InterpreterAgreementTest : public InterpreterTest {
protected:
    // Numbers compare by value (and the sign of zero), not by their atom kind.
    std::string value(Atom atom)
    {
        if (vm::atomKind(atom) == vm::kIntegerTag || vm::atomKind(atom) == vm::kDoubleTag) {
            double v = core->atomToNumber(atom);
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            return buffer;
        }
        return describe(atom);
    }
};

TEST_F(InterpreterAgreementTest, InterpretedAndCompiledProgramsAgree)
{
    auto pairs = [](Compiled& c) {
        Atom values[4] = {c.str("x"), vm::integerAtom(5), c.str("y"), vm::integerAtom(7)};
        return vm::aotNewObject(c.frame, 2, values)->toAtom();
    };
    const char* makeObject = "pushstring 2; pushbyte 5; pushstring 3; pushbyte 7; newobject 2; setlocal1; ";
    std::vector<InterpretedProgram> programs = {
        {"add past 32 bits", "getlocal1; getlocal2; add; returnvalue", {vm::integerAtom(2147483647), vm::integerAtom(1)},
         {}, [](Compiled& c, const std::vector<Atom>& a) {
             return vm::aotAdd(c.frame, a[0], a[1]);
         }, "2147483648"},
        {"add number and string", "getlocal1; pushstring 8; add; returnvalue", {vm::integerAtom(5)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return vm::aotAdd(c.frame, a[0], c.str("hello"));
         }, "string 5hello"},
        {"modulo keeps the dividend's sign", "getlocal1; getlocal2; modulo; returnvalue",
         {vm::integerAtom(7), vm::integerAtom(-3)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return c.core->doubleToAtom(vm::aotModulo(vm::aotToNumber(c.frame, a[0]), vm::aotToNumber(c.frame, a[1])));
         }, "1"},
        {"modulo gives negative zero", "getlocal1; getlocal2; modulo; returnvalue",
         {vm::integerAtom(-4), vm::integerAtom(2)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return c.core->doubleToAtom(vm::aotModulo(vm::aotToNumber(c.frame, a[0]), vm::aotToNumber(c.frame, a[1])));
         }, "-0"},
        {"division", "getlocal1; getlocal2; divide; returnvalue", {vm::integerAtom(1), vm::integerAtom(-8)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return c.core->doubleToAtom(vm::aotToNumber(c.frame, a[0]) / vm::aotToNumber(c.frame, a[1]));
         }, "-0.125"},
        {"negating zero", "getlocal1; negate; returnvalue", {vm::integerAtom(0)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return c.core->doubleToAtom(-vm::aotToNumber(c.frame, a[0]));
         }, "-0"},
        {"unsigned shift of -1", "getlocal1; pushbyte 0; urshift; returnvalue", {vm::integerAtom(-1)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return vm::aotUintToAtom(c.frame, uint32_t(vm::aotToInt32(c.frame, a[0])) >> 0);
         }, "4294967295"},
        {"32-bit wrap of add_i", "getlocal1; pushbyte 1; add_i; returnvalue", {vm::integerAtom(2147483647)}, {},
         [](Compiled& c, const std::vector<Atom>& a) {
             return c.core->intToAtom(int32_t(uint32_t(vm::aotToInt32(c.frame, a[0])) + 1u));
         }, "-2147483648"},
        {"NaN makes ifnge branch", "pushnan; pushbyte 1; ifnge T; pushfalse; returnvalue; T: pushtrue; returnvalue",
         {}, {},
         [](Compiled& c, const std::vector<Atom>&) {
             return vm::aotGreaterEquals(c.frame, c.core->nanAtom(), vm::integerAtom(1)) ? vm::kFalseAtom : vm::kTrueAtom;
         }, "true"},
        {"property reads", std::string(makeObject).append("getlocal1; getproperty 1; getlocal1; getproperty 2; add; "
                                                          "returnvalue"),
         {}, {},
         [pairs](Compiled& c, const std::vector<Atom>&) {
                          Atom o = pairs(c);
             return vm::aotAdd(c.frame, vm::aotGetProperty(c.frame, c.name(1), o), vm::aotGetProperty(c.frame, c.name(2), o));
         }, "12"},
        {"index writes and reads", "newobject 0; setlocal1; getlocal1; pushbyte 3; pushstring 8; setproperty 11; "
                                   "getlocal1; pushbyte 3; getproperty 11; returnvalue",
         {}, {},
         [](Compiled& c, const std::vector<Atom>&) {
             Atom o = vm::aotNewObject(c.frame, 0, nullptr)->toAtom();
             vm::aotSetUintProperty(c.frame, 3, o, c.str("hello"));
             return vm::aotGetUintProperty(c.frame, 3, o);
         }, "string hello"},
        {"call of a prototype method", "newobject 0; callproperty 4 0; returnvalue", {}, {},
         [](Compiled& c, const std::vector<Atom>&) {
             Atom argv[1] = {vm::aotNewObject(c.frame, 0, nullptr)->toAtom()};
             return vm::aotCallProperty(c.frame, c.name(4), 1, argv);
         }, "string [object Object]"},
        {"call of a function value", "newobject 0; dup; getproperty 4; swap; call 0; returnvalue", {}, {},
         [](Compiled& c, const std::vector<Atom>&) {
             Atom object = vm::aotNewObject(c.frame, 0, nullptr)->toAtom();
             Atom function = vm::aotGetProperty(c.frame, c.name(4), object);
             Atom callArgs[1] = {object};
             return vm::aotCallValue(c.frame, function, 1, callArgs);
         }, "string [object Object]"},
        {"exception caught by type", "A: pushstring 8; throw; B: C: returnvalue", {}, {{"A", "B", "C", 9}},
         [](Compiled& c, const std::vector<Atom>&) {
             Atom caught = vm::kUndefinedAtom;
             vm::TryFrame frame(c.core);
             frame.catchAction = vm::TryFrame::kCatchHere;
             try {
                 vm::aotThrow(c.frame, c.str("hello"));
             } catch (const vm::ScriptUnwind&) {
                 frame.beginCatch();
                 caught = c.core->currentException->value;
             }
             return caught;
         }, "string hello"},
        {"for-in over values", std::string(makeObject).append(
                                   "pushbyte 0; setlocal2; pushbyte 0; setlocal3; jump C; L: label; getlocal3; "
                                   "getlocal1; getlocal2; nextvalue; add; setlocal3; C: hasnext2 1 2; iftrue L; "
                                   "getlocal3; returnvalue"),
         {}, {},
         [pairs](Compiled& c, const std::vector<Atom>&) {
             Atom o = pairs(c);
             int32_t index = 0;
             Atom sum = vm::integerAtom(0);
             while (c.env->hasnext2(o, index))
                 sum = vm::aotAdd(c.frame, sum, vm::aotNextValue(c.frame, o, index));
             return sum;
         }, "12"},
    };
    for (InterpretedProgram& p : programs) {
        SCOPED_TRACE(p.name);
        std::string interpreted;
        std::string compiled;
        EXPECT_EQ(thrown([&] {
                      vm::ScriptInitEnv* env = load(p.code, uint32_t(p.args.size()), 8, 4 + uint32_t(p.args.size()),
                                                    4, p.handlers);
                      vm::VMObject* global = env->initScript();
                      vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                      std::vector<Atom> argv {global->toAtom()};
                      argv.insert(argv.end(), p.args.begin(), p.args.end());
                      interpreted = value(vm::Interpreter::interpret(env, int32_t(p.args.size()), argv.data()));
                      vm::AotFrame frame(env);
                      Compiled context {core, env, &frame};
                      compiled = value(p.compiled(context, p.args));
                  }),
                  "");
        EXPECT_EQ(interpreted, p.expected);
        EXPECT_EQ(compiled, p.expected);
    }
}

// The default XML namespace of new XML: the innermost method record's own directive, else what
// its scope chain took when its closure was made; a caller's directive stays with the caller, and
// records of the builtin library act for their caller. Interpreted and compiled bodies push the
// same records.
TEST_F(InterpreterTest, DefaultXmlNamespaceComesFromTheInnermostMethodRecord)
{
    EXPECT_EQ(thrown([&] {
                  vm::ScriptInitEnv* script = load("returnvoid");
                  script->initScript();
                  vm::ScopeChain* scope = script->scope();
                  auto envWith = [&](vm::BlockEnv* block, vm::Namespace* taken) {
                      vm::ScopeChain* chain = vm::ScopeChain::create(scope->vtable(), block, scope->scopeTypes(), nullptr, taken);
                      return vm::MethodEnv::create(script->method(), chain);
                  };
                  vm::XMLClass* xmlClass = vm::XMLClass::of(toplevel);
                  auto newXmlUri = [&] {
                      vm::XMLObject* x = vm::XMLObject::asXML(xmlClass->toXML(core->internConstantString("<x/>")->toAtom()));
                      return text(vm::QNameObject::asQName(x->name())->uri());
                  };
                  vm::MethodEnv* f = envWith(script->blockEnv(), core->publicNamespace());
                  vm::MethodEnv* g = envWith(script->blockEnv(), core->publicNamespace());
                  vm::MethodEnv* library = envWith(toplevel->builtinBlockEnv(), nullptr);

                  EXPECT_EQ(newXmlUri(), "");
                  vm::MethodFrame inF;
                  inF.enter(core, f);
                  core->setDefaultXmlNamespace(&inF, core->internConstantString("urn:a"));
                  EXPECT_EQ(newXmlUri(), "urn:a");
                  {
                      vm::MethodFrame inLibrary;
                      inLibrary.enter(core, library);
                      EXPECT_EQ(newXmlUri(), "urn:a");
                      inLibrary.exit(core);
                  }
                  vm::MethodFrame inG;
                  inG.enter(core, g);
                  EXPECT_EQ(newXmlUri(), "");
                  inG.exit(core);
                  // A closure made in f after the directive, called later from outside f.
                  vm::MethodEnv* closure = envWith(script->blockEnv(), core->defaultXmlNamespace());
                  inF.exit(core);
                  vm::MethodFrame inClosure;
                  inClosure.enter(core, closure);
                  EXPECT_EQ(newXmlUri(), "urn:a");
                  inClosure.exit(core);
                  EXPECT_EQ(newXmlUri(), "");
              }),
              "");
}

TEST_F(InterpreterTest, BranchesAndSwitchesOnEdgeValues)
{
    const char* switchCode = "getlocal1; convert_i; lookupswitch D A B; A: pushbyte 10; returnvalue; "
                             "B: pushbyte 11; returnvalue; D: pushbyte 99; returnvalue";
    struct Case {
        int64_t index;
        const char* result;
    } cases[] = {{-1, "int 99"}, {0, "int 10"}, {1, "int 11"}, {2, "int 99"}};
    for (const Case& c : cases)
        EXPECT_EQ(describe(run(switchCode, {vm::integerAtom(c.index)})), c.result) << c.index;
    EXPECT_EQ(describe(run("pushnan; pushbyte 1; ifnge T; pushfalse; returnvalue; T: pushtrue; returnvalue")), "true");
    EXPECT_EQ(describe(run("pushnan; pushbyte 1; ifge T; pushfalse; returnvalue; T: pushtrue; returnvalue")), "false");
}

TEST_F(InterpreterTest, ArithmeticEdgeCasesKeepTheirAtomKinds)
{
    struct Case {
        const char* code;
        std::vector<Atom> args;
        const char* result;
    } cases[] = {
        {"getlocal1; getlocal2; modulo; returnvalue", {vm::integerAtom(-4), vm::integerAtom(2)}, "double -0"},
        {"getlocal1; getlocal2; modulo; returnvalue", {vm::integerAtom(7), vm::integerAtom(-3)}, "int 1"},
        {"getlocal1; negate; returnvalue", {vm::integerAtom(0)}, "double -0"},
        {"getlocal1; negate; returnvalue", {vm::integerAtom(5)}, "int -5"},
        {"getlocal1; increment; returnvalue", {vm::integerAtom(kMaxSafe - 1)}, "int 9007199254740991"},
        {"getlocal1; increment; returnvalue", {vm::integerAtom(kMaxSafe)}, "double 9007199254740992"},
        {"getlocal1; decrement; returnvalue", {vm::integerAtom(-kMaxSafe)}, "int -9007199254740992"},
        {"getlocal1; getlocal2; add; returnvalue", {vm::integerAtom(kMaxSafe), vm::integerAtom(1)},
         "double 9007199254740992"},
        {"getlocal1; getlocal2; subtract; returnvalue", {vm::integerAtom(1), vm::integerAtom(3)}, "int -2"},
        {"getlocal1; getlocal2; lshift; returnvalue", {vm::integerAtom(1), vm::integerAtom(33)}, "int 2"},
        {"getlocal1; sxi8; returnvalue", {vm::integerAtom(0x1FF)}, "int -1"},
        {"getlocal1; sxi1; returnvalue", {vm::integerAtom(2)}, "int 0"},
        {"getlocal1; convert_u; returnvalue", {vm::integerAtom(-1)}, "int 4294967295"},
        {"getlocal1; convert_b; returnvalue", {vm::integerAtom(0)}, "false"},
        {"getlocal1; coerce_s; returnvalue", {vm::kUndefinedAtom}, "null string"},
        {"getlocal1; typeof; returnvalue", {vm::integerAtom(3)}, "string number"},
    };
    for (const Case& c : cases) {
        std::vector<Atom> args = c.args;
        std::string result;
        EXPECT_EQ(thrown([&] {
                      vm::ScriptInitEnv* env = load(c.code, uint32_t(args.size()), 8, 4 + uint32_t(args.size()));
                      vm::VMObject* global = env->initScript();
                      vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                      std::vector<Atom> argv {global->toAtom()};
                      argv.insert(argv.end(), args.begin(), args.end());
                      result = describe(vm::Interpreter::interpret(env, int32_t(args.size()), argv.data()));
                  }),
                  "")
            << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }
}

// An arithmetic result goes into the double box the record before made, or the one a local alone
// holds and writes again before anything reads it, only while nothing else holds that box: the
// arguments, a box copied into a local or onto the stack, a box reaching a join from another path,
// and a local read again before it is written keep their values.
TEST_F(InterpreterTest, DoubleResultsReuseOnlyBoxesNothingElseHolds)
{
    Atom x = number(1.5);
    Atom y = number(2.5);
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"getlocal1; getlocal2; multiply; getlocal2; add; getlocal1; subtract; returnvalue", "double 4.75"},
        {"getlocal1; getlocal2; multiply; dup; setlocal3; getlocal2; add; getlocal3; add; returnvalue", "double 10"},
        {"getlocal1; getlocal2; multiply; setlocal3; getlocal3; pushfalse; iftrue M; jump L; "
         "M: pop; getlocal1; getlocal2; multiply; L: getlocal2; add; getlocal3; add; returnvalue",
         "double 10"},
        // Three results in a row go into the box the first made, which local 3 alone holds.
        {"getlocal1; getlocal2; multiply; setlocal3; getlocal3; getlocal2; multiply; setlocal3; "
         "getlocal3; getlocal2; add; setlocal3; getlocal3; returnvalue",
         "double 11.875"},
        // The first read copies the box onto the stack, so the second may not write into it.
        {"getlocal1; getlocal2; multiply; setlocal3; getlocal3; getlocal3; getlocal2; multiply; setlocal3; "
         "getlocal3; add; returnvalue",
         "double 13.125"},
        // Local 3 is read again before it is written.
        {"getlocal1; getlocal2; multiply; setlocal3; getlocal3; getlocal2; multiply; getlocal3; add; "
         "setlocal3; getlocal3; returnvalue",
         "double 13.125"},
        // The caller's box in local 1 is not the local's alone; the box the product makes is.
        {"getlocal1; getlocal2; multiply; setlocal1; getlocal1; getlocal2; add; setlocal1; getlocal1; returnvalue",
         "double 6.25"},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(thrown([&] { result = describe(run(c.code, {x, y})); }), "") << c.code;
        EXPECT_EQ(result, c.result) << c.code;
        EXPECT_EQ(describe(x), "double 1.5") << c.code;
        EXPECT_EQ(describe(y), "double 2.5") << c.code;
    }
}

// One read site and one write site of a name meet receivers in turn, each answered as an uncached
// access would: objects with the name at different places, without it, written later, and null.
TEST_F(InterpreterTest, PropertySitesAnswerEveryReceiverInTurn)
{
    auto name = [&](const char* text) { return core->internConstantString(text)->toAtom(); };
    vm::ScriptInitEnv* read = nullptr;
    vm::ScriptInitEnv* write = nullptr;
    Atom receivers[3] = {};
    ASSERT_EQ(thrown([&] {
                  read = load("getlocal1; getproperty 1; returnvalue", 1, 8, 5);
                  write = load("getlocal1; getlocal2; setproperty 1; returnvoid", 2, 8, 6);
                  for (vm::ScriptInitEnv* env : {read, write}) {
                      env->initScript();
                      vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                  }
                  Atom first[2] = {name("x"), vm::integerAtom(1)};
                  Atom second[4] = {name("y"), vm::integerAtom(2), name("x"), name("b")};
                  receivers[0] = read->newobject(first, 1)->toAtom();
                  receivers[1] = read->newobject(second, 2)->toAtom();
                  receivers[2] = read->newobject(nullptr, 0)->toAtom();
              }),
              "");
    auto get = [&](Atom receiver) {
        std::string result;
        std::string error = thrown([&] {
            Atom argv[2] = {vm::kUndefinedAtom, receiver};
            result = describe(vm::Interpreter::interpret(read, 1, argv));
        });
        return error.empty() ? result : error;
    };
    EXPECT_EQ(get(receivers[0]), "int 1");
    EXPECT_EQ(get(receivers[1]), "string b");
    EXPECT_EQ(get(receivers[0]), "int 1");
    EXPECT_EQ(get(receivers[2]), "undefined");
    for (Atom value : {vm::integerAtom(7), vm::integerAtom(8)}) {
        ASSERT_EQ(thrown([&] {
                      Atom argv[3] = {vm::kUndefinedAtom, receivers[2], value};
                      vm::Interpreter::interpret(write, 2, argv);
                  }),
                  "");
        EXPECT_EQ(get(receivers[2]), describe(value));
    }
    EXPECT_EQ(get(receivers[1]), "string b");
    EXPECT_NE(get(vm::kNullObjectAtom).find("1009"), std::string::npos);
}

TEST_F(InterpreterTest, ExceptionsReachHandlersOrLeaveTheCall)
{
    // Outside every range the exception leaves the call.
    EXPECT_EQ(thrown([&] { run("pushstring 8; throw"); }), "hello");
    // A handler without a type takes anything; it starts with the exception alone on the stack.
    abctest::CapturingSink* sink = new (collector) abctest::CapturingSink();
    core->setConsoleSink(sink);
    core->options.verbose = vm::kVerboseInterp;
    Atom result = vm::kUndefinedAtom;
    EXPECT_EQ(thrown([&] {
                  result = run("getlocal0; pushscope; pushbyte 1; A: pushstring 8; throw; B: C: returnvalue", {},
                               {{"A", "B", "C"}});
              }),
              "");
    EXPECT_EQ(describe(result), "string hello");
    EXPECT_NE(sink->captured.find("undefined] {} (\"hello\")\n  7:returnvalue\n"),
              std::string::npos)
        << sink->captured;
    EXPECT_NE(sink->captured.find("enter global$init catch *\n"), std::string::npos) << sink->captured;
    // A handler whose type does not match passes the exception on.
    core->options.verbose = 0;
    EXPECT_EQ(thrown([&] {
                  run("A: pushstring 8; throw; B: C: returnvalue", {}, {{"A", "B", "C", 3}});
              }),
              "hello");
}

TEST_F(InterpreterTest, TraceShowsTheFrameBeforeEachInstruction)
{
    abctest::CapturingSink* sink = new (collector) abctest::CapturingSink();
    core->setConsoleSink(sink);
    core->options.verbose = vm::kVerboseInterp;
    EXPECT_EQ(thrown([&] { run("pushbyte 7; pushstring 8; pop; returnvalue"); }), "");
    const std::string& out = sink->captured;
    EXPECT_NE(out.find("interp global$init\n"), std::string::npos) << out;
    EXPECT_NE(out.find("interp global$init\n                          [global@"), std::string::npos) << out;
    EXPECT_NE(out.find(" undefined undefined undefined] {} ()\n  0:pushbyte 7\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("] {} (7 \"hello\")\n  4:pop\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit global$init\n"), std::string::npos) << out;

    sink->captured.clear();
    std::string pushes;
    for (int i = 0; i < 25; ++i)
        pushes += "pushbyte " + std::to_string(i) + "; ";
    EXPECT_EQ(thrown([&] {
                  vm::ScriptInitEnv* env = load(pushes + "returnvalue", 0, 25, 1, 1);
                  vm::VMObject* global = env->initScript();
                  vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
                  Atom argv[1] = {global->toAtom()};
                  vm::Interpreter::interpret(env, 0, argv);
              }),
              "");
    EXPECT_NE(sink->captured.find("] {} (...4: 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24)\n  50:"),
              std::string::npos)
        << sink->captured;
}

} // namespace
} // namespace exectest

namespace exectest {
namespace {

TEST_F(InterpreterTest, FunctionsAssembledByTheBlockGenerator)
{
    std::vector<std::string> results;
    EXPECT_EQ(thrown([&] {
                  static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
                  vm::BlockNatives natives(core, nullptr, &vm::TestasmBlock::descriptor, vm::TestasmBlock::methodCount,
                                           vm::TestasmBlock::classCount);
                  natives.fillMethods(none);
                  vm::PoolObject* pool = vm::AbcParser::decode(core, vm::TestasmBlock::bytes, vm::TestasmBlock::length,
                                                               toplevel, core->builtinDomain, &natives, 0);
                  vm::BlockEnv* blockEnv = vm::BlockEnv::create(pool, nullptr, toplevel->builtinBlockEnv()->domainEnv());
                  vm::ScriptInitEnv* env = vm::ScriptLoader::prepareScripts(toplevel, blockEnv);
                  vm::VMObject* global = env->ensureRun();
                  // The scope the script's functions are declared in, as the loader would record it.
                  if (!global->traits()->declaringScope())
                      global->traits()->setDeclaringScope(env->scope()->scopeTypes());
                  auto call = [&](const char* name, std::vector<Atom> args) {
                      const vm::Multiname* multiname = nullptr;
                      for (uint32_t i = 1; i < pool->multinameCount() && !multiname; ++i) {
                          if (blockEnv->multiname(i)->name && blockEnv->multiname(i)->name->equalsLatin1(name))
                              multiname = blockEnv->multiname(i);
                      }
                      intptr_t binding = toplevel->lookupBinding(global->traits(), multiname);
                      args.insert(args.begin(), global->toAtom());
                      results.push_back(describe(toplevel->callBoundProperty(
                          global->toAtom(), multiname, int32_t(args.size() - 1), args.data(), global->vtable(), binding)));
                  };
                  call("sumTo", {vm::integerAtom(100)});
                  call("greet", {core->internConstantString("you")->toAtom()});
                  call("greet", {});
                  call("classify", {vm::integerAtom(1)});
                  call("classify", {vm::integerAtom(7)});
              }),
              "");
    EXPECT_EQ(results, (std::vector<std::string> {"int 5050", "string hello, you", "string hello, world", "string one",
                                                  "string many"}));
}

} // namespace
} // namespace exectest

namespace exectest {

namespace {

class StubDebugger : public vm::VMDebugger {
public:
    bool filterException(vm::Exception*, bool) override { return false; }
};

} // namespace

TEST_F(InterpreterTest, ADebuggerCountsInterpretedCallsAndSeesTheirRecords)
{
    vm::ScriptInitEnv* quiet = nullptr;
    vm::ScriptInitEnv* throwing = nullptr;
    ASSERT_EQ(thrown([&] {
                  quiet = load("returnvoid");
                  throwing = load("pushbyte 1; throw");
              }),
              "");
    StubDebugger debugger;
    core->debugger = &debugger;
    vm::ScriptStackNode* head = core->scriptStackHead;
    Atom quietArgv[1] = {quiet->initScript()->toAtom()};
    Atom throwingArgv[1] = {throwing->initScript()->toAtom()};
    EXPECT_EQ(thrown([&] {
                  quiet->invoke(0, quietArgv);
                  quiet->invoke(0, quietArgv);
              }),
              "");
    EXPECT_EQ(thrown([&] { throwing->invoke(0, throwingArgv); }), "1");
    core->debugger = nullptr;
    EXPECT_EQ(quiet->invocationCount(), 2u);
    EXPECT_EQ(throwing->invocationCount(), 1u);
    EXPECT_EQ(core->scriptStackHead, head) << "every record leaves the chain with its call";
}

TEST_F(InterpreterTest, TheArgumentsObjectNamesItsCallee)
{
    // Two declared parameters; the arguments object is the local after them.
    Atom arguments = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] {
                  arguments = run("getlocal3; returnvalue", {vm::integerAtom(1), vm::integerAtom(2)}, {},
                                  vm::MethodInfo::kNeedArguments);
              }),
              "");
    ASSERT_EQ(vm::atomKind(arguments), vm::kObjectTag);
    auto* array = static_cast<vm::VMObject*>(vm::atomPointer(arguments));
    EXPECT_EQ(array->getUintProperty(1), vm::integerAtom(2));
    Atom calleeName = core->internConstantString("callee")->toAtom();
    EXPECT_FALSE(array->getAtomPropertyIsEnumerable(calleeName));
    Atom callee = array->getAtomProperty(calleeName);
    ASSERT_EQ(vm::atomKind(callee), vm::kObjectTag);
    EXPECT_NE(static_cast<vm::VMObject*>(vm::atomPointer(callee))->asMethodClosure(), nullptr)
        << "a script's method is called back through a closure over its receiver";
}

TEST_F(InterpreterTest, ForInOverANamespaceGivesItsUriThenItsPrefix)
{
    Atom ns = core->newNamespaceWithPrefix(core->internConstantString("p")->toAtom(),
                                           core->internConstantString("urn:a")->toAtom(), vm::Namespace::kPublic)
                  ->toAtom();
    // acc = ""; for (index in ns) acc += next(ns, index)
    auto loop = [](const char* next) {
        return std::string("pushstring 1; setlocal3; pushbyte 0; setlocal2; jump C; L: label; getlocal3; getlocal1; "
                           "getlocal2; ")
            .append(next)
            .append("; add; setlocal3; C: hasnext2 1 2; iftrue L; getlocal3; returnvalue");
    };
    Atom names = vm::kUndefinedAtom;
    Atom values = vm::kUndefinedAtom;
    vm::ScriptInitEnv* env = nullptr;
    ASSERT_EQ(thrown([&] {
                  names = run(loop("nextname"), {ns});
                  values = run(loop("nextvalue"), {ns});
                  env = load("returnvoid");
              }),
              "");
    EXPECT_EQ(describe(names), "string uriprefix");
    EXPECT_EQ(describe(values), "string urn:ap");
    EXPECT_EQ(env->hasnext(ns, 0), 1);
    EXPECT_EQ(env->hasnext(ns, 1), 2);
    EXPECT_EQ(env->hasnext(ns, 2), 0);
}

// An object literal stores its pairs from the last to the first, each as a store of its name would:
// the first of two equal names wins, index names become index keys, and long literals behave as short.
TEST_F(InterpreterTest, ObjectLiteralsStoreTheirPairsAsStoresFromTheLastWould)
{
    auto name = [&](const std::string& text) {
        return core->internStringLatin1(text.c_str(), int32_t(text.size()))->toAtom();
    };
    auto dynamic = [&](const std::string& text) {
        return core->newStringLatin1(text.c_str(), int32_t(text.size()))->toAtom();
    };
    // On the native stack, which pins the fresh names as the collector reaps.
    Atom many[80];
    for (int i = 0; i < 40; ++i) {
        many[2 * i] = i % 3 ? name("k" + std::to_string(i)) : dynamic("k" + std::to_string(i));
        many[2 * i + 1] = vm::integerAtom(i);
    }
    // Names repeated across the batches the pairs are stored in.
    many[2 * 35] = name("k3");
    many[2 * 20] = dynamic("k19");
    Atom plain[4] = {name("x"), vm::integerAtom(1), name("y"), vm::integerAtom(2)};
    Atom twice[4] = {name("x"), vm::integerAtom(1), dynamic("x"), vm::integerAtom(2)};
    Atom indexes[6] = {name("0"), vm::integerAtom(7), name("01"), vm::integerAtom(8), dynamic("4294967295"),
                       vm::integerAtom(9)};
    struct Literal {
        const Atom* pairs;
        int32_t count;
    };
    const Literal literals[] = {{plain, 2}, {twice, 2}, {indexes, 3}, {many, 40}};
    vm::ScriptInitEnv* env = nullptr;
    ASSERT_EQ(thrown([&] { env = load("returnvoid"); }), "");
    auto contents = [&](vm::VMObject* object) {
        std::map<std::string, std::string> members;
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
            members[describe(object->nextName(index))] = describe(object->nextValue(index));
        return members;
    };
    for (const Literal& literal : literals) {
        vm::VMObject* made = env->newobject(literal.pairs, literal.count);
        vm::VMObject* stored = env->newobject(nullptr, 0);
        for (int32_t i = literal.count - 1; i >= 0; --i)
            stored->setAtomProperty(literal.pairs[2 * i], literal.pairs[2 * i + 1]);
        EXPECT_EQ(contents(made), contents(stored)) << literal.count << " pairs";
    }
    vm::VMObject* indexed = env->newobject(indexes, 3);
    EXPECT_EQ(describe(indexed->getUintProperty(0)), describe(vm::integerAtom(7)));
    vm::VMObject* repeated = env->newobject(many, 40);
    EXPECT_EQ(describe(repeated->getAtomProperty(name("k3"))), describe(vm::integerAtom(3)));
    EXPECT_EQ(describe(repeated->getAtomProperty(name("k19"))), describe(vm::integerAtom(19)));

    Atom badName[4] = {name("x"), vm::integerAtom(1), vm::integerAtom(5), vm::integerAtom(2)};
    EXPECT_NE(thrown([&] { env->newobject(badName, 2); }).find("1009"), std::string::npos);
}

} // namespace exectest

namespace exectest {
namespace {

// Two objects used as keys of one dictionary name two entries: reads, writes, deletes and `in` take
// the objects themselves, while a plain object still keys them by their text.
TEST_F(InterpreterTest, DictionariesKeyObjectsByIdentity)
{
    const std::string setA = "getlocal1; getlocal2; pushbyte 1; setproperty 11; ";
    const std::string setB = "getlocal1; getlocal3; pushbyte 2; setproperty 11; ";
    struct Case {
        const char* name;
        std::string code;
        bool onDictionary;
        const char* expected;
    } cases[] = {
        {"each key reads its own value", setA + setB + "getlocal1; getlocal2; getproperty 11; returnvalue", true, "int 1"},
        {"the second key", setA + setB + "getlocal1; getlocal3; getproperty 11; returnvalue", true, "int 2"},
        {"a key never stored", setA + "getlocal1; getlocal3; getproperty 11; returnvalue", true, "undefined"},
        {"in finds the stored key", setA + "getlocal2; getlocal1; in; returnvalue", true, "true"},
        {"in misses another object", setA + "getlocal3; getlocal1; in; returnvalue", true, "false"},
        {"delete takes only its key",
         setA + setB + "getlocal1; getlocal2; deleteproperty 11; pop; getlocal3; getlocal1; in; returnvalue", true, "true"},
        {"the deleted key is gone",
         setA + setB + "getlocal1; getlocal2; deleteproperty 11; pop; getlocal2; getlocal1; in; returnvalue", true,
         "false"},
        {"a plain object keys by text", setA + setB + "getlocal1; getlocal2; getproperty 11; returnvalue", false,
         "int 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        EXPECT_EQ(thrown([&] {
                      vm::ClassClosure* type = toplevel->getClass(c.onDictionary ? vm::kClassDictionary : vm::kClassObject);
                      Atom argv[1] = {type->toAtom()};
                      Atom table = type->construct(0, argv);
                      Atom objectArgv[1] = {toplevel->objectClass()->toAtom()};
                      Atom a = toplevel->objectClass()->construct(0, objectArgv);
                      Atom b = toplevel->objectClass()->construct(0, objectArgv);
                      result = describe(run(c.code, {table, a, b}));
                  }),
                  "");
        EXPECT_EQ(result, c.expected);
    }
}

} // namespace
} // namespace exectest
