// The block parser on hand-made blocks: the format's encodings, every check
// and its VerifyError id, and the "parse" dump.

#include "AbcTestSupport.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Traits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace abctest {
namespace {

using vm::PoolObject;

class AbcParserTest : public AbcTest {
protected:
    static BlockParts named()
    {
        BlockParts parts = BlockParts::minimal();
        parts.strings = {"x", ""};
        parts.namespaces = {{0x16, 2}};
        parts.multinames = {{0x07, 1, 1}};
        return parts;
    }

    std::string text(vm::String* s)
    {
        std::string out;
        for (int32_t i = 0; s && i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }
};

TEST_F(AbcParserTest, MinimalBlockParses)
{
    PoolObject* pool = nullptr;
    EXPECT_EQ(errorOf([&] { pool = parseWithNatives(named().build()); }), 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->methodCount(), 1u);
    EXPECT_EQ(pool->scriptCount(), 1u);
    EXPECT_EQ(pool->stringCount(), 3u);
    EXPECT_EQ(text(pool->stringAt(1)), "x");
    EXPECT_EQ(pool->methodAt(0)->declaringTraits(), pool->scriptAt(0));
    EXPECT_TRUE(pool->methodAt(0)->flags() & vm::MethodInfo::kInitializer);
    EXPECT_TRUE(pool->methodAt(0)->flags() & vm::MethodInfo::kNotBound);
    EXPECT_EQ(pool->firstGlobalMethodNumber, 0);
}

// Hears what the parser and the type model report to the core's execution manager.
class RecordingManager : public vm::DefaultExecutionManager {
public:
    using DefaultExecutionManager::DefaultExecutionManager;
    void initMethod(vm::MethodInfo* method, const vm::NativeMethodEntry* entry) override
    {
        created.push_back(method);
        DefaultExecutionManager::initMethod(method, entry);
    }
    void notifyMethodResolved(vm::MethodInfo* method, vm::MethodSignature*) override { resolved.push_back(method); }
    std::vector<vm::MethodInfo*> created;
    std::vector<vm::MethodInfo*> resolved;
};

TEST_F(AbcParserTest, TheExecutionManagerHearsOfEveryMethodAndItsSignature)
{
    auto* manager = new RecordingManager(core);
    delete core->executionManager;
    core->executionManager = manager;
    PoolObject* pool = parseWithNatives(named().build());
    EXPECT_EQ(manager->created, std::vector<vm::MethodInfo*> {pool->methodAt(0)});
    pool->methodAt(0)->resolveSignature(true);
    pool->methodAt(0)->resolveSignature(true);
    EXPECT_EQ(manager->resolved, std::vector<vm::MethodInfo*> {pool->methodAt(0)});
}

TEST_F(AbcParserTest, VersionAndLengthChecks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t error;
    };
    std::vector<Case> cases = {
        {"three bytes", {0x10, 0x00, 0x2E}, 1107},
        {"unknown version", {0x10, 0x00, 0x2F, 0x00}, 1042},
        {"only the version word", {0x10, 0x00, 0x2E, 0x00}, 1107},
        {"version 47.12, nothing else", {0x0C, 0x00, 0x2F, 0x00}, 1107},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.bytes), c.error) << c.what;
}

TEST_F(AbcParserTest, U32AndU30Encodings)
{
    // A uint pool entry of five bytes reads 0xFFFFFFFF; as a count the same bytes are corrupt.
    BlockBytes block;
    block.version4616().u30(0).u30(2).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).u30(0).u30(0).u30(0).u30(0).u30(0);
    block.u30(0).u30(0).u30(0).u30(0).u30(0);
    PoolObject* pool = nullptr;
    EXPECT_EQ(errorOf([&] { pool = parseWithNatives(block.bytes); }), 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->uintAt(1), 0xFFFFFFFFu);

    BlockBytes corrupt;
    corrupt.version4616().raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(parseError(corrupt.bytes), 1107);

    // A one-byte 0x7F is 127 as s32, not -1.
    BlockParts parts = named();
    parts.ints = {127, -5};
    pool = parseWithNatives(parts.build());
    EXPECT_EQ(pool->intAt(1), 127);
    EXPECT_EQ(pool->intAt(2), -5);
}

TEST_F(AbcParserTest, PoolCountsOfZeroAndOneAreEmpty)
{
    BlockBytes zero;
    zero.version4616().u30(0).u30(1).u30(0).u30(1).u30(0).u30(1).u30(0).u30(0).u30(0).u30(0).u30(0).u30(0);
    PoolObject* pool = parseWithNatives(zero.bytes);
    EXPECT_EQ(pool->intCount(), 1u);
    EXPECT_EQ(pool->uintCount(), 1u);
    EXPECT_EQ(pool->stringCount(), 1u);
    EXPECT_EQ(pool->namespaceCount(), 1u);
    EXPECT_TRUE(std::isnan(pool->doubleAt(0)));
}

TEST_F(AbcParserTest, NamespaceEntries)
{
    BlockParts parts = named();
    parts.strings = {"x", "", "p"};
    parts.namespaces = {{0x08, 0}, {0x05, 3}, {0x05, 3}, {0x16, 3}, {0x16, 3}, {0x18, 3}};
    PoolObject* pool = parseWithNatives(parts.build());
    // A namespace without a name is public with the URI "undefined", not the unnamed one.
    EXPECT_EQ(pool->namespaceAt(1)->kind(), vm::Namespace::kPublic);
    EXPECT_EQ(text(pool->namespaceAt(1)->uri()), "undefined");
    // Private namespaces of equal URI stay distinct; public ones are interned.
    EXPECT_NE(pool->namespaceAt(2), pool->namespaceAt(3));
    EXPECT_FALSE(vm::Namespace::equals(pool->namespaceAt(2), pool->namespaceAt(3)));
    EXPECT_EQ(pool->namespaceAt(2)->kind(), vm::Namespace::kPrivate);
    EXPECT_EQ(pool->namespaceAt(4), pool->namespaceAt(5));
    EXPECT_EQ(pool->namespaceAt(6)->kind(), vm::Namespace::kProtected);
}

TEST_F(AbcParserTest, MalformedBlocksAreRefusedWithTheirIds)
{
    struct Case {
        const char* what;
        std::function<void(BlockParts&)> change;
        int32_t error;
    };
    std::vector<Case> cases = {
        {"namespace name beyond the strings", [](BlockParts& p) { p.namespaces = {{0x16, 9}}; }, 1032},
        {"unknown namespace kind", [](BlockParts& p) { p.namespaces = {{0x01, 1}}; }, 1033},
        {"zero namespace in a set", [](BlockParts& p) { p.namespaceSets = {{1, 0}}; }, 1080},
        {"namespace set member out of range", [](BlockParts& p) { p.namespaceSets = {{5}}; }, 1032},
        {"unknown multiname kind", [](BlockParts& p) { p.multinames = {{0x42}}; }, 1033},
        {"multiname set index 0", [](BlockParts& p) { p.multinames = {{0x09, 1, 0}}; }, 1032},
        {"multiname name beyond the strings", [](BlockParts& p) { p.multinames = {{0x07, 1, 7}}; }, 1032},
        {"type name with two parameters", [](BlockParts& p) { p.multinames = {{0x07, 1, 1}, {0x1D, 1, 2, 1}}; }, 1107},
        {"type name based on a type name",
         [](BlockParts& p) { p.multinames = {{0x07, 1, 1}, {0x1D, 1, 1, 1}, {0x1D, 2, 1, 1}}; }, 1107},
        {"type names in a cycle",
         [](BlockParts& p) { p.multinames = {{0x07, 1, 1}, {0x1D, 1, 1, 3}, {0x1D, 1, 1, 2}}; }, 1107},
        {"type name base 0", [](BlockParts& p) { p.multinames = {{0x1D, 0, 1, 0}}; }, 1032},
        {"optional count 0", [](BlockParts& p) { p.methods = {{1, 0, 0, 0, 0x08, 0}}; }, 1107},
        {"optional count above the parameters", [](BlockParts& p) { p.methods = {{1, 0, 0, 0, 0x08, 2, 0, 0x0C, 0, 0x0C}}; }, 1107},
        {"parameter type out of range", [](BlockParts& p) { p.methods = {{1, 0, 9, 0, 0}}; }, 1032},
        {"native method in a block without native entries", [](BlockParts& p) { p.methods = {{0, 0, 0, 0x20}}; }, 1079},
        {"script init beyond the methods", [](BlockParts& p) { p.scripts = {{3, 0}}; }, 1027},
        {"one init for two scripts", [](BlockParts& p) { p.scripts = {{0, 0}, {0, 0}}; }, 1071},
        {"metadata name 0", [](BlockParts& p) { p.metadata = {{0, 0}}; }, 1032},
        {"trait of kind 5", [](BlockParts& p) { p.scripts = {{0, 1, 1, 0x05, 0, 0}}; }, 1045},
        {"trait of kind 7", [](BlockParts& p) { p.scripts = {{0, 1, 1, 0x07, 0, 0}}; }, 1045},
        {"trait metadata beyond the metadata", [](BlockParts& p) { p.scripts = {{0, 1, 1, 0x40, 0, 0, 0, 1, 3}}; }, 1107},
        {"class trait beyond the classes", [](BlockParts& p) { p.scripts = {{0, 1, 1, 0x04, 0, 4}}; }, 1060},
        {"attribute name as a definition", [](BlockParts& p) {
             p.multinames = {{0x0D, 1, 1}};
             p.scripts = {{0, 1, 1, 0x00, 0, 0, 0}};
         }, 1033},
        {"definition name 0", [](BlockParts& p) { p.scripts = {{0, 1, 0, 0x00, 0, 0, 0}}; }, 1032},
        {"definition without a namespace", [](BlockParts& p) {
             p.multinames = {{0x07, 0, 1}};
             p.scripts = {{0, 1, 1, 0x00, 0, 0, 0}};
         }, 1033},
        {"slot type out of range", [](BlockParts& p) { p.scripts = {{0, 1, 1, 0x00, 0, 8, 0}}; }, 1032},
        {"two bodies for one method", [](BlockParts& p) {
             p.bodies = {{0, 1, 1, 0, 1, 1, 0x47, 0, 0}, {0, 1, 1, 0, 1, 1, 0x47, 0, 0}};
         }, 1121},
        {"code past the end", [](BlockParts& p) { p.bodies = {{0, 1, 1, 0, 1, 40, 0x47}}; }, 1107},
        {"catch variable name equal to the multiname count", [](BlockParts& p) {
             p.bodies = {{0, 1, 1, 0, 1, 1, 0x47, 1, 0, 1, 1, 0, 2, 0}};
         }, 1032},
        {"body for a method beyond the methods", [](BlockParts& p) { p.bodies = {{4, 1, 1, 0, 1, 1, 0x47, 0, 0}}; }, 1027},
    };
    for (const Case& c : cases) {
        BlockParts parts = named();
        c.change(parts);
        EXPECT_EQ(parseError(parts.build()), c.error) << c.what;
    }
}

TEST_F(AbcParserTest, CorruptStringLengthClearsTheStringArea)
{
    BlockBytes block;
    block.version4616().u30(0).u30(0).u30(0).u30(2).u30(50).raw({'a', 'b'});
    EXPECT_EQ(parseError(block.bytes), 1107);
}

TEST_F(AbcParserTest, OptionalCountEqualToTheParametersIsAccepted)
{
    BlockParts parts = named();
    parts.methods = {{2, 0, 0, 0, 0, 0x08, 2, 0, 0x0C, 1, 0x01}};
    PoolObject* pool = nullptr;
    EXPECT_EQ(errorOf([&] { pool = parseWithNatives(parts.build()); }), 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->methodAt(0)->flags() & vm::MethodInfo::kHasOptional);
}

TEST_F(AbcParserTest, BodiesRecordTheirPositionAndHandlers)
{
    BlockParts parts = named();
    parts.bodies = {{0, 2, 1, 0, 1, 1, 0x47, 1, 0, 1, 1, 0, 0, 0}};
    PoolObject* pool = parseWithNatives(parts.build());
    vm::MethodInfo* method = pool->methodAt(0);
    EXPECT_NE(method->bodyPosition(), nullptr);
    EXPECT_TRUE(method->flags() & vm::MethodInfo::kHasExceptions);
    EXPECT_EQ(method->activationTraits(), nullptr);
}

TEST_F(AbcParserTest, ActivationTraitsForMethodsThatNeedThem)
{
    BlockParts parts = named();
    parts.methods = {{0, 0, 0, 0x02}};
    parts.bodies = {{0, 1, 2, 0, 1, 1, 0x47, 0, 1, 1, 0x00, 1, 0, 0}};
    PoolObject* pool = parseWithNatives(parts.build());
    vm::Traits* activation = pool->methodAt(0)->activationTraits();
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->kind(), vm::Traits::kActivation);
    EXPECT_TRUE(activation->isFinal());
}

TEST_F(AbcParserTest, ParseDumpOnTheConsole)
{
    CapturingSink* sink = captureConsole();
    core->options.verbose |= vm::kVerboseParse;
    BlockParts parts = named();
    parts.ints = {42};
    parts.scripts = {{0, 1, 1, 0x00, 1, 0, 1, 0x03}};
    parseWithNatives(parts.build());
    const std::string& dump = sink->captured;
    EXPECT_EQ(dump.rfind("major=46 minor=16\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("    0:cpool_int[1]=int 42\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(":cpool_string[1]=utf8 x\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(":cpool_mn[1]=qname x\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("method_count=1\n    0:method[0]\n        returnType=*\n        param_count=0\n"
                        "        name_index=0\n        flags=0\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("script_count=1\n    0:script[0] init_index=0\n        trait_count=1\n"
                        "            slot name=x slot_id=1 value_index=1 type=*\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("bodies_count=0\n"), std::string::npos) << dump;
}

TEST_F(AbcParserTest, VersionLineComesBeforeTheVersionError)
{
    CapturingSink* sink = captureConsole();
    core->options.verbose |= vm::kVerboseParse;
    EXPECT_EQ(parseError({0x10, 0x00, 0x30, 0x00}), 1042);
    EXPECT_EQ(sink->captured, "major=48 minor=16\n");
}

TEST_F(AbcParserTest, BlocksWithoutNativeTablesMustBeStubs)
{
    std::vector<uint8_t> plain = named().build();
    auto decodePlain = [&](const std::vector<uint8_t>& bytes) {
        return errorOf([&] {
            vm::AbcParser::decode(core, bytes.data(), uint32_t(bytes.size()), nullptr, domain, nullptr, 0);
        });
    };
    EXPECT_EQ(decodePlain(plain), 1107);
    std::vector<uint8_t> stub(24, 0);
    stub[4] = 0xAB;
    EXPECT_EQ(decodePlain(stub), 1107);
    stub.push_back(0);
    EXPECT_EQ(decodePlain(stub), 1107);
}

} // namespace
} // namespace abctest

namespace abctest {
namespace {

TEST_F(AbcParserTest, NegativeScopeDepthIsRefusedWhenTheSignatureIsResolved)
{
    BlockParts parts = named();
    parts.bodies = {{0, 1, 1, 3, 1, 1, 0x47, 0, 0}};
    PoolObject* pool = nullptr;
    ASSERT_EQ(errorOf([&] { pool = parseWithNatives(parts.build()); }), 0);
    vm::MethodInfo* method = pool->methodAt(0);
    EXPECT_EQ(errorOf([&] { method->resolveSignature(true); }), 1107);
}

TEST_F(AbcParserTest, ExecPolicyArmsOsrAndNeedsDxnsMarksTheMethod)
{
    BlockParts parts = named();
    parts.strings = {"x", "", "ExecPolicy", "OSR", "12", "NeedsDxns", "f"};
    parts.multinames = {{0x07, 1, 1}, {0x07, 1, 7}};
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.metadata = {{3, 1, 4, 5}, {6, 0}};
    // Script 0 (init 0) defines method f (method 1) with both metadata entries.
    parts.scripts = {{0, 1, 2, 0x41, 0, 1, 2, 0, 1}};
    PoolObject* pool = nullptr;
    ASSERT_EQ(errorOf([&] { pool = parseWithNatives(parts.build()); }), 0);
    vm::MethodInfo* f = pool->methodAt(1);
    EXPECT_EQ(f->osrCount, 12u);
    EXPECT_TRUE(f->flags() & vm::MethodInfo::kOsrArmed);
    EXPECT_TRUE(f->flags() & vm::MethodInfo::kNeedsDxns);
    EXPECT_EQ(f->declaringTraits(), pool->scriptAt(0));
    EXPECT_EQ(pool->methodNameText(1), pool->stringAt(7));

    parts.strings[4] = "012";
    EXPECT_EQ(parseError(parts.build()), 1107);
}

} // namespace
} // namespace abctest

namespace abctest {
namespace {

TEST_F(AbcParserTest, ClassTraitsMustNameClassesAlreadyDefined)
{
    auto withClass = [&](std::vector<uint8_t> instanceTraits, std::vector<uint8_t> scriptTraits) {
        BlockParts parts = named();
        parts.strings = {"x", "", "C"};
        parts.multinames = {{0x07, 1, 1}, {0x07, 1, 3}};
        parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        std::vector<uint8_t> instance = {2, 0, 0x01, 0, 1};
        instance.insert(instance.end(), instanceTraits.begin(), instanceTraits.end());
        parts.instances = {instance};
        parts.classes = {{2, 0}};
        std::vector<uint8_t> script = {0};
        script.insert(script.end(), scriptTraits.begin(), scriptTraits.end());
        parts.scripts = {script};
        return parts.build();
    };
    // In an instance's own trait list the class entry is not read yet.
    EXPECT_EQ(parseError(withClass({1, 1, 0x04, 0, 0}, {0})), 1059);
    EXPECT_EQ(parseError(withClass({1, 1, 0x04, 0, 1}, {0})), 1060);
    // A script names it after the classes are read.
    PoolObject* pool = nullptr;
    EXPECT_EQ(errorOf([&] { pool = parseWithNatives(withClass({0}, {1, 2, 0x04, 0, 0})); }), 0);
    ASSERT_NE(pool, nullptr);
    vm::Traits* instance = pool->classAt(0)->instanceTraits();
    EXPECT_TRUE(instance->name()->equalsLatin1("C"));
    EXPECT_EQ(pool->classAt(0)->kind(), vm::Traits::kClass);
    EXPECT_TRUE(pool->classAt(0)->name()->equalsLatin1("C$"));
    EXPECT_FALSE(instance->isDynamic());
    // The same method cannot initialize two types.
    BlockParts twice = named();
    twice.strings = {"x", "", "C"};
    twice.multinames = {{0x07, 1, 1}, {0x07, 1, 3}};
    twice.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    twice.instances = {{2, 0, 0x01, 0, 1, 0}};
    twice.classes = {{1, 0}};
    EXPECT_EQ(parseError(twice.build()), 1071);
}

TEST_F(AbcParserTest, TraitsVerboseNamesResolvedTypes)
{
    CapturingSink* sink = captureConsole();
    BlockParts parts = named();
    parts.scripts = {{0, 1, 1, 0x00, 0, 0, 0}};
    PoolObject* pool = parseWithNatives(parts.build());
    core->options.verbose |= vm::kVerboseTraits;
    pool->scriptAt(0)->resolve(false);
    const std::string& text = sink->captured;
    EXPECT_NE(text.find("Generate TraitsBindings for global\n"), std::string::npos) << text;
    EXPECT_NE(text.find("global bindings\nx:"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolved ::global, type:script,domain:@"), std::string::npos) << text;
}

} // namespace
} // namespace abctest

namespace abctest {
namespace {

TEST_F(AbcParserTest, FunctionClosuresBindToTheirScopeOnce)
{
    BlockParts parts = named();
    // Method 1: two untyped parameters; method 2: none.
    parts.methods = {{0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {0, 0, 0, 0}};
    PoolObject* pool = parseWithNatives(parts.build());
    vm::Traits* global = pool->scriptAt(0);
    vm::Traits* const none[] = {nullptr};
    vm::ScopeTypeList* scope = vm::ScopeTypeList::fromTraits(collector, global, none);
    vm::MethodInfo* two = pool->methodAt(1);
    ASSERT_EQ(errorOf([&] { two->bindToScope(true, scope); }), 0);
    EXPECT_EQ(two->declaringTraits(), global);
    EXPECT_EQ(two->declaringScope(), scope);
    EXPECT_TRUE(two->flags() & vm::MethodInfo::kFunctionClosure);
    EXPECT_TRUE(two->flags() & vm::MethodInfo::kAllOptionalUndefined);
    vm::MethodSignature* sig = two->getSignature();
    EXPECT_EQ(sig->optionalCount, 2);
    EXPECT_EQ(sig->defaultValue(1), vm::kUndefinedAtom);
    EXPECT_TRUE(sig->acceptsExtraArguments);
    EXPECT_EQ(errorOf([&] { two->bindToScope(true, scope); }), 1107);

    vm::MethodInfo* none0 = pool->methodAt(2);
    none0->bindToScope(true, scope);
    EXPECT_TRUE(none0->flags() & vm::MethodInfo::kIgnoreRest);
    // A method bound to a type cannot become a closure.
    EXPECT_EQ(errorOf([&] { pool->methodAt(0)->bindToScope(true, scope); }), 1107);
}

} // namespace
} // namespace abctest
