// The verifier on hand-assembled method bodies: structural failures with their ids and texts,
// merging at block starts, handler tables, the verbose trace and what reaches the writers.

#include "ExecTestSupport.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/exec/Opcodes.h"
#include "vm/exec/Verifier.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Traits.h"

#include <gtest/gtest.h>

namespace exectest {
namespace {

using vm::Verifier;

// Makes the core write message texts after the ids.
class QuietDebugger : public vm::VMDebugger {
public:
    bool filterException(vm::Exception*, bool) override { return false; }
};

class VerifierTest : public ExecTest {
protected:
    // The error of verifying the script initializer with the given body.
    int32_t verifyCode(const std::string& code, uint32_t maxStack = 4, uint32_t localCount = 2,
                       const std::vector<Handler>& handlers = {})
    {
        vm::PoolObject* pool = scriptBlock(code, maxStack, localCount, 2, handlers);
        return pool ? verify(pool->methodAt(0), &recorder) : -2;
    }
    std::string failureText(const std::string& code, uint32_t maxStack = 4, uint32_t localCount = 2)
    {
        vm::PoolObject* pool = scriptBlock(code, maxStack, localCount, 2);
        QuietDebugger debugger;
        core->debugger = &debugger;
        std::string text = messageOf([&] {
            vm::MethodInfo* method = pool->methodAt(0);
            method->resolveSignature(true);
            Verifier verifier(method, method->getSignature(), toplevel, nullptr, false);
            verifier.verify(&recorder);
        });
        core->debugger = nullptr;
        return text;
    }
    vm::FrameValue topAt(int32_t offset)
    {
        for (auto& entry : recorder.tops) {
            if (entry.first == offset)
                return entry.second;
        }
        ADD_FAILURE() << "no instruction at " << offset;
        return {};
    }

    RecordingWriter recorder;
};

TEST_F(VerifierTest, StructuralFailuresRaiseTheirIds)
{
    struct Case {
        const char* code;
        uint32_t maxStack;
        uint32_t localCount;
        int32_t error;
    } cases[] = {
        {"returnvoid", 0, 1, 0},
        {"pushbyte 1; pop; returnvoid", 0, 1, 1023},
        {"pop; returnvoid", 4, 1, 1024},
        {"getlocal 5; returnvoid", 4, 5, 1025},
        {"hasnext2 1 1; returnvoid", 4, 2, 1124},
        {"pushnan; lookupswitch L L; L: returnvoid", 4, 1, 1058},
        {"getlocal0; getslot 0; returnvoid", 4, 1, 1026},
        {"getlocal0; callmethod 1 0; returnvoid", 4, 1, 1051},
        {"getlocal0; callmethod 0 0; returnvoid", 4, 1, 1072},
        {"newactivation; pop; returnvoid", 4, 1, 1113},
        {"pushbyte 1; pop", 4, 1, 1020},
        {"pushtrue; iftrue 1; pushbyte 2; returnvoid", 4, 1, 1021},
        {"L: pushbyte 1; pop; jump L", 4, 1, 1021},
        {"pushtrue; iftrue A; pushbyte 1; pushbyte 2; jump B; A: pushbyte 1; B: returnvoid", 4, 1, 1030},
        {"getlocal0; pushscope; pushtrue; iftrue A; popscope; A: returnvoid", 4, 1, 1031},
        {"popscope; returnvoid", 4, 1, 1018},
        {"getscopeobject 0; returnvoid", 4, 1, 1019},
        {"findpropstrict 1; returnvoid", 4, 1, 1013},
        {"pushstring 99; returnvoid", 4, 1, 1032},
        {"newfunction 7; returnvoid", 4, 1, 1027},
        {"newclass 0; returnvoid", 4, 1, 1024},
        {"dxns 1; returnvoid", 4, 1, 1015},
        {"getglobalslot 1; returnvoid", 4, 1, 1019},
        {"pushbyte 1; setglobalslot 1; returnvoid", 4, 1, 1114},
        {"getlex 1; returnvoid", 4, 1, 1013},
        {"getlocal0; pushscope; pushnull; pushnull; pushnull; newobject 1; returnvoid", 4, 1, 1058},
        {"pushbyte 1", 4, 1, 1020},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifyCode(c.code, c.maxStack, c.localCount), c.error) << c.code;
    }
}

TEST_F(VerifierTest, IllegalOpcodesAndTruncatedInstructions)
{
    abctest::BlockParts parts = standardParts();
    std::vector<uint8_t> body = methodBody(0, 1, 1, 0, 1, "nop; returnvoid");
    body[6] = 0x3F;
    parts.bodies = {body};
    vm::PoolObject* pool = parseInDomain(parts.build());
    EXPECT_EQ(messageOf([&] {
        vm::MethodInfo* method = pool->methodAt(0);
        method->resolveSignature(true);
        Verifier verifier(method, method->getSignature(), toplevel, nullptr, false);
        recorder.written.clear();
        verifier.verify(&recorder);
    }).substr(0, 11), "Error #1011");
    // pushstring whose operand is cut off by the end of the code
    parts.bodies = {methodBody(0, 1, 1, 0, 1, "nop; nop")};
    parts.bodies[0][7] = 0x2C;
    parts.bodies[0][6] = 0x02;
    EXPECT_EQ(verify(parseInDomain(parts.build())->methodAt(0)), 1012);
}

TEST_F(VerifierTest, FailureTextsNameTheirArguments)
{
    EXPECT_EQ(failureText("getlocal 5; returnvoid", 4, 5), "Error #1025: An invalid register 5 was accessed.");
    EXPECT_EQ(failureText("pushnan; lookupswitch L L; L: returnvoid"),
              "Error #1058: Illegal operand type: Number must be int.");
    EXPECT_EQ(failureText("pushtrue; iftrue A; pushbyte 1; pushbyte 2; jump B; A: pushbyte 1; B: returnvoid"),
              "Error #1030: Stack depth is unbalanced. 1 != 2.");
    EXPECT_EQ(failureText("hasnext2 1 1; returnvoid"),
              "Error #1124: OP_hasnext2 requires object and index to be distinct registers.");
    EXPECT_EQ(failureText("pushbyte 1; pop"), "Error #1020: Code cannot fall off the end of a method.");
}

TEST_F(VerifierTest, ASingleReturnHasNoBlockStatesAndALeadingLabelHasOne)
{
    EXPECT_EQ(verifyCode("returnvoid"), 0);
    EXPECT_EQ(recorder.blockStateCount, 0);
    EXPECT_EQ(verifyCode("label; returnvoid"), 0);
    EXPECT_EQ(recorder.blockStateCount, 1);
    EXPECT_TRUE(recorder.firstHasState);
}

TEST_F(VerifierTest, MergingTypesAtBlockStarts)
{
    // String (not null) from one path, null from the other: String, maybe null.
    ASSERT_EQ(verifyCode("pushtrue; iftrue A; pushstring 6; jump B; A: pushnull; B: returnvalue"), 0);
    vm::FrameValue merged = recorder.tops.back().second;
    EXPECT_EQ(merged.traits, builtin(vm::kBuiltinString));
    EXPECT_FALSE(merged.notNull);
    // int with Number: their common base Object.
    ASSERT_EQ(verifyCode("pushtrue; iftrue A; pushbyte 1; jump B; A: pushnan; B: returnvalue"), 0);
    EXPECT_EQ(recorder.tops.back().second.traits, builtin(vm::kBuiltinObject));

    vm::Traits* object = builtin(vm::kBuiltinObject);
    vm::Traits* error = builtin(vm::kBuiltinError);
    vm::Traits* null = builtin(vm::kBuiltinNull);
    EXPECT_EQ(Verifier::findCommonBase(builtin(vm::kBuiltinInt), builtin(vm::kBuiltinNumber)), object);
    EXPECT_EQ(Verifier::findCommonBase(null, error), error);
    EXPECT_EQ(Verifier::findCommonBase(error, null), error);
    EXPECT_EQ(Verifier::findCommonBase(null, object), nullptr);
    EXPECT_EQ(Verifier::findCommonBase(error, object), object);
    EXPECT_EQ(Verifier::findCommonBase(error, nullptr), nullptr);
    EXPECT_FALSE(error->flags() & vm::Traits::kVerifierMark);
}

TEST_F(VerifierTest, HandlerTablesAreCheckedAndKept)
{
    const char* code = "A: pushbyte 1; negate; pop; B: returnvoid; C: pop; returnvoid";
    EXPECT_EQ(verifyCode(code, 4, 1, {{"B", "A", "C"}}), 1054);
    EXPECT_EQ(verifyCode(code, 4, 1, {{"A", "B", "99"}}), 1054);
    vm::PoolObject* pool = scriptBlock(code, 4, 1, 2, {{"A", "B", "C", kError}});
    ASSERT_EQ(verify(pool->methodAt(0), &recorder), 0);
    vm::ExceptionHandlerTable* table = pool->methodAt(0)->exceptionHandlers();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count(), 1);
    EXPECT_EQ(table->handler(0).from, 0);
    EXPECT_EQ(table->handler(0).to, 4);
    EXPECT_EQ(table->handler(0).target, 5);
    EXPECT_EQ(table->handler(0).type->name(), core->internConstantString("Error"));
    EXPECT_EQ(table->handler(0).scopeTraits, builtin(vm::kBuiltinObject));
    // The handler starts with the exception alone on the stack.
    EXPECT_EQ(topAt(5).traits, table->handler(0).type);
    EXPECT_TRUE(recorder.handlerReached);
}

TEST_F(VerifierTest, RulesOfTheWorkedExamples)
{
    // li8 followed by sxi8 reaches the writer as lix8, then sxi8.
    ASSERT_EQ(verifyCode("pushbyte 0; li8; sxi8; pop; returnvoid"), 0);
    ASSERT_GE(recorder.written.size(), 3u);
    EXPECT_EQ(recorder.written[1].opcode, uint32_t(vm::OP_lix8));
    EXPECT_EQ(recorder.written[2].opcode, uint32_t(vm::OP_sxi8));
    // astype String of a String writes nothing.
    ASSERT_EQ(verifyCode("pushstring 6; astype 3; pop; returnvoid"), 0);
    for (auto& entry : recorder.written)
        EXPECT_NE(entry.opcode, uint32_t(vm::OP_astype));
    // add: String when one side is a String not null; Number for two numbers; Object otherwise.
    struct AddCase {
        const char* code;
        int32_t result;
    } adds[] = {
        {"pushstring 6; pushbyte 1; add; pop; returnvoid", vm::kBuiltinString},
        {"pushbyte 1; pushbyte 2; add; pop; returnvoid", vm::kBuiltinNumber},
        {"getlocal1; getlocal1; add; pop; returnvoid", vm::kBuiltinObject},
    };
    for (const AddCase& c : adds) {
        ASSERT_EQ(verifyCode(c.code), 0) << c.code;
        bool seen = false;
        for (auto& entry : recorder.written) {
            if (entry.opcode == vm::OP_add) {
                EXPECT_EQ(entry.type, builtin(c.result)) << c.code;
                seen = true;
            }
        }
        EXPECT_TRUE(seen);
        EXPECT_TRUE(topAt(recorder.tops[3].first).notNull) << c.code;
    }
}

TEST_F(VerifierTest, ACallOfTheIntClassVerifiesAsAConversion)
{
    ASSERT_EQ(verifyCode("getlocal0; pushscope; findpropstrict 1; getlocal1; callproperty 1 1; returnvalue", 4, 2), 0);
    vm::FrameValue result = recorder.tops.back().second;
    EXPECT_EQ(result.traits, builtin(vm::kBuiltinInt));
    bool converted = false;
    for (auto& entry : recorder.written)
        converted = converted || entry.opcode == vm::OP_convert_i;
    EXPECT_TRUE(converted);
}

TEST_F(VerifierTest, NestedFunctionsRecordTheirScopeLists)
{
    abctest::BlockParts parts = standardParts();
    parts.methods.push_back({0, 0, 0, 0});
    parts.bodies = {methodBody(0, 2, 1, 0, 2, "getlocal0; pushscope; newfunction 1; pop; returnvoid"),
                    methodBody(1, 1, 1, 0, 1, "returnvoid")};
    vm::PoolObject* pool = parseInDomain(parts.build());
    ASSERT_EQ(verify(pool->methodAt(0)), 0);
    vm::ScopeTypeList* scope = pool->methodAt(1)->declaringScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->size(), 1);
    EXPECT_EQ(scope->typeAt(0), pool->scriptAt(0));
    ASSERT_EQ(verify(pool->methodAt(0)), 0);
    EXPECT_EQ(pool->methodAt(1)->declaringScope(), scope);
    EXPECT_EQ(verify(pool->methodAt(1)), 0);

    parts.bodies[0] = methodBody(0, 2, 1, 0, 2,
                                 "getlocal0; pushscope; newfunction 1; pop; getlocal0; pushscope; newfunction 1; "
                                 "pop; returnvoid");
    EXPECT_EQ(verify(parseInDomain(parts.build())->methodAt(0)), 1107);
}

TEST_F(VerifierTest, NewclassNeedsTheBaseClassOnTopOfTheScopeStack)
{
    // Class x extends Object, defined by a class trait of the script.
    abctest::BlockParts parts = standardParts();
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.instances = {{kX, kObject, 0x01, 0, 1, 0}};
    parts.classes = {{2, 0}};
    parts.scripts = {{0, 1, kX, 0x04, 0, 0}};
    const char* good = "getlocal0; pushscope; getlex 6; pushscope; getlex 6; newclass 0; popscope; pop; returnvoid";
    parts.bodies = {methodBody(0, 2, 1, 0, 3, good)};
    vm::PoolObject* pool = parseInDomain(parts.build());
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(verify(pool->methodAt(0)), 0);
    vm::Traits* classTraits = pool->classAt(0);
    vm::ScopeTypeList* classScope = classTraits->declaringScope();
    ASSERT_NE(classScope, nullptr);
    EXPECT_EQ(classScope->size(), 2);
    EXPECT_EQ(classScope->typeAt(0), pool->scriptAt(0));
    EXPECT_EQ(classScope->typeAt(1)->instanceTraits(), builtin(vm::kBuiltinObject));
    EXPECT_EQ(classTraits->instanceTraits()->declaringScope()->typeAt(2), classTraits);

    parts.bodies = {methodBody(0, 2, 1, 0, 3, "getlocal0; pushscope; getlex 6; newclass 0; pop; returnvoid")};
    EXPECT_EQ(verify(parseInDomain(parts.build())->methodAt(0)), 1107);
}

// An interface has no base class object to put on the scope stack: its definition verifies with
// whatever scopes are open, and its scope lists are recorded as for a class.
TEST_F(VerifierTest, AnInterfaceVerifiesWithoutABaseClassInScope)
{
    abctest::BlockParts parts = standardParts();
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.instances = {{kX, 0, 0x05, 0, 1, 0}};
    parts.classes = {{2, 0}};
    parts.scripts = {{0, 1, kX, 0x04, 0, 0}};
    parts.bodies = {methodBody(0, 2, 1, 0, 2, "getlocal0; pushscope; pushnull; newclass 0; pop; returnvoid")};
    vm::PoolObject* pool = parseInDomain(parts.build());
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(verify(pool->methodAt(0)), 0);
    vm::Traits* classTraits = pool->classAt(0);
    ASSERT_TRUE(classTraits->instanceTraits()->isInterface());
    ASSERT_NE(classTraits->declaringScope(), nullptr);
    EXPECT_EQ(classTraits->declaringScope()->size(), 1);
    EXPECT_EQ(classTraits->declaringScope()->typeAt(0), pool->scriptAt(0));
    EXPECT_EQ(classTraits->instanceTraits()->declaringScope()->typeAt(1), classTraits);
}

// A store through a typed local binds the setter of a class that nothing has resolved yet.
TEST_F(VerifierTest, AStoreBindsTheSetterOfAnUnresolvedClass)
{
    abctest::BlockParts parts = standardParts();
    parts.strings.push_back("borderColor");
    parts.multinames.push_back({0x07, 1, 9});
    const uint8_t kBorderColor = 8;
    // 0 script init, 1 constructor, 2 class init, 3 the setter (a String), 4 a function of an x.
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, kString, 0, 0}, {1, 0, kX, 0, 0}};
    parts.instances = {{kX, kObject, 0x01, 0, 1, 1, kBorderColor, 0x03, 0, 3}};
    parts.classes = {{2, 0}};
    parts.scripts = {{0, 1, kX, 0x04, 0, 0}};
    parts.bodies = {methodBody(0, 2, 1, 0, 2, "getlocal0; pushscope; newfunction 4; pop; returnvoid"),
                    methodBody(4, 2, 2, 0, 1, "getlocal1; pushbyte 3; setproperty 8; returnvoid")};
    vm::PoolObject* pool = parseInDomain(parts.build());
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(verify(pool->methodAt(0)), 0);
    ASSERT_FALSE(pool->classAt(0)->instanceTraits()->isResolved());
    ASSERT_EQ(verify(pool->methodAt(4)), 0);
    EXPECT_TRUE(pool->classAt(0)->instanceTraits()->isResolved());
    EXPECT_TRUE(pool->methodAt(3)->isResolved());
}

TEST_F(VerifierTest, ActivationsGetAScopeListOnce)
{
    abctest::BlockParts parts = standardParts();
    parts.methods = {{0, 0, 0, 0x02}};
    parts.bodies = {methodBody(0, 2, 1, 0, 1, "newactivation; pop; returnvoid")};
    vm::PoolObject* pool = parseInDomain(parts.build());
    vm::MethodInfo* method = pool->methodAt(0);
    ASSERT_EQ(verify(method), 0);
    vm::ScopeTypeList* scope = method->activationScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->traits(), method->activationTraits());
    ASSERT_EQ(verify(method), 0);
    EXPECT_EQ(method->activationScope(), scope);
}

TEST_F(VerifierTest, VerboseTraceOfTheTwoPasses)
{
    abctest::CapturingSink* sink = captureConsole();
    core->options.verbose = vm::kVerboseVerify;
    ASSERT_EQ(verifyCode("pushbyte 7; pop; returnvoid", 2, 1), 0);
    const std::string& text = sink->captured;
    EXPECT_NE(text.find("\ntypecheck "), std::string::npos);
    EXPECT_NE(text.find("\nverify "), std::string::npos);
    EXPECT_NE(text.find("  outer-scope = null\n"), std::string::npos);
    EXPECT_NE(text.find("  0:pushbyte 7\n"), std::string::npos);
    EXPECT_NE(text.find("                       [global~] {} (int)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  3:returnvoid\n"), std::string::npos);
}

TEST_F(VerifierTest, AFailureWithVerboseOffPrintsTheTraceFirst)
{
    abctest::CapturingSink* sink = captureConsole();
    EXPECT_EQ(verifyCode("pushbyte 1; pushbyte 2; pop", 2, 1), 1020);
    EXPECT_NE(sink->captured.find("\ntypecheck "), std::string::npos);
    EXPECT_NE(sink->captured.find("  2:pushbyte 2\n"), std::string::npos);
    EXPECT_NE(sink->captured.find("(int int)"), std::string::npos);
}

TEST_F(VerifierTest, LoopHeadersAreBackwardBranchTargets)
{
    const char* loop = "pushbyte 0; setlocal1; jump C; L: label; inclocal_i 1; C: getlocal1; pushbyte 10; iflt L; "
                       "returnvoid";
    ASSERT_EQ(verifyCode(loop, 4, 2), 0);
    ASSERT_EQ(recorder.blocks.size(), 2u);
    EXPECT_EQ(recorder.blocks[0], std::make_pair(7, true));
    EXPECT_EQ(recorder.blocks[1], std::make_pair(10, false));
    // The register read at C is int on both paths.
    EXPECT_EQ(topAt(11).traits, builtin(vm::kBuiltinInt));
}

} // namespace
} // namespace exectest
