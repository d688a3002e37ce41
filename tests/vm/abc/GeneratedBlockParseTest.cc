// Blocks made by the block generator from tests/vm/fixtures-abc: the builtin-like block parsed
// through its native tables, the game-like block through its compiled-block stub, and the types
// and bindings built from them.

#include "AbcTestSupport.h"
#include "TestbuiltinBlock.h"
#include "TestbuiltinCoreBodies.h"
#include "TestbuiltinShapesBodies.h"
#include "TestgameBlock.h"
#include "TestgameRoomBodies.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/Domain.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"

#include <gtest/gtest.h>

#include <cstring>

namespace abctest {
namespace {

using vm::TestbuiltinBlock;
using vm::TestgameBlock;
using Core = vm::TestbuiltinCoreBodies;
using Shapes = vm::TestbuiltinShapesBodies;
using Room = vm::TestgameRoomBodies;

class GeneratedBlockParseTest : public AbcTest {
protected:
    void SetUp() override
    {
        AbcTest::SetUp();
        types = core->types;
    }

    vm::PoolObject* parseBuiltin()
    {
        vm::BlockNatives natives(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                                 TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
        natives.fillClasses(TestbuiltinBlock::nativeClasses);
        natives.fillMethods(TestbuiltinBlock::nativeMethods);
        vm::PoolObject* pool = nullptr;
        EXPECT_EQ(errorOf([&] { pool = natives.parse(domain); }), 0);
        return pool;
    }

    vm::PoolObject* parseGameStub(int32_t& error)
    {
        static vm::CompiledBlockDescriptor* const table[] = {&TestgameBlock::descriptor, nullptr};
        vm::AbcParser::setDigestTable(table);
        vm::PoolObject* pool = nullptr;
        vm::Domain* gameDomain = vm::Domain::create(core, domain);
        error = errorOf([&] {
            pool = vm::AbcParser::decode(core, TestgameBlock::stub, 24, nullptr, gameDomain, nullptr, 0);
        });
        return pool;
    }

    vm::Traits* classNamed(vm::PoolObject* pool, uint32_t classId) { return pool->classAt(classId)->instanceTraits(); }

    vm::Namespace* package(const char* uri, int32_t api = 0)
    {
        return core->internNamespace(core->newNamespace(core->internConstantString(uri), 0, api));
    }

    vm::String* name(const char* text) { return core->internConstantString(text); }

    vm::CoreTypes* types = nullptr;
};

TEST_F(GeneratedBlockParseTest, BuiltinBlockBindsNativesAndCompiledBodies)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isNative);
    EXPECT_EQ(pool->methodCount(), TestbuiltinBlock::methodCount);
    EXPECT_EQ(pool->classCount(), TestbuiltinBlock::classCount);
    EXPECT_EQ(pool->descriptor, &TestbuiltinBlock::descriptor);
    EXPECT_NE(TestbuiltinBlock::descriptor.pairsEnd, TestbuiltinBlock::descriptor.pairsStart);

    vm::MethodInfo* area = pool->methodAt(Shapes::MethodId::Shape_area);
    EXPECT_TRUE(area->flags() & vm::MethodInfo::kCompiledBody);
    EXPECT_TRUE(area->isNative());
    EXPECT_FALSE(area->flags() & vm::MethodInfo::kNotBound);
    EXPECT_EQ(area->compiledCode(), reinterpret_cast<vm::CompiledCode>(&Shapes::Shape_area));
    // The builtin block's own parse has no Number type yet: every compiled body gets the general invoker.
    EXPECT_EQ(area->binding().thunk, vm::BlockNatives::invokerThunk(vm::BlockNatives::kGeneralInvoker));

    vm::MethodInfo* abs = pool->methodAt(Core::MethodId::Number_static_abs);
    EXPECT_TRUE(abs->flags() & vm::MethodInfo::kHasNativeEntry);
    EXPECT_FALSE(abs->flags() & vm::MethodInfo::kCompiledBody);

    // Interface methods have no body and stay unbound.
    vm::MethodInfo* interfaceMethod = pool->methodAt(Shapes::MethodId::IShape_area);
    EXPECT_TRUE(interfaceMethod->flags() & vm::MethodInfo::kNotBound);
    EXPECT_TRUE(interfaceMethod->declaringTraits()->isInterface());
}

TEST_F(GeneratedBlockParseTest, BuiltinTypesAreSetUp)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    vm::Traits* object = types->builtin(vm::kBuiltinObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object, classNamed(pool, TestbuiltinBlock::ClassId::Object));
    EXPECT_EQ(types->builtin(vm::kBuiltinNumber)->builtinType(), vm::kBuiltinNumber);
    EXPECT_EQ(types->builtin(vm::kBuiltinString), classNamed(pool, TestbuiltinBlock::ClassId::String));
    EXPECT_EQ(types->builtin(vm::kBuiltinVoid)->kind(), vm::Traits::kSingleton);
    EXPECT_TRUE(types->builtin(vm::kBuiltinNull)->isResolved());
    EXPECT_EQ(types->classType(vm::BuiltinClassType::Number), pool->classAt(TestbuiltinBlock::ClassId::Number));
    vm::Traits* numberClass = pool->classAt(TestbuiltinBlock::ClassId::Number);
    EXPECT_EQ(numberClass->base(), types->builtin(vm::kBuiltinClass));
    EXPECT_EQ(numberClass->kind(), vm::Traits::kClass);
    EXPECT_TRUE(numberClass->isDynamic());
    // void is found by name in the builtin domain.
    EXPECT_EQ(types->lookup()->findDomainTraits(domain, name("void"), core->publicNamespaceFor(0), false),
              types->builtin(vm::kBuiltinVoid));
}

TEST_F(GeneratedBlockParseTest, ClassesAreRegisteredWithApiVersions)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    vm::DefinitionLookup* lookup = types->lookup();
    vm::Traits* shape = classNamed(pool, TestbuiltinBlock::ClassId::Shape);
    EXPECT_EQ(lookup->findDomainTraits(domain, name("Shape"), package("fixture.shapes", 50), true), shape);
    // Versioned carries API index 14: not visible at index 0, visible from the latest version.
    vm::Traits* versioned = classNamed(pool, TestbuiltinBlock::ClassId::Versioned);
    EXPECT_EQ(lookup->findDomainTraits(domain, name("Versioned"), package("fixture.shapes", 0), false), nullptr);
    EXPECT_EQ(lookup->findDomainTraits(domain, name("Versioned"), package("fixture.shapes", 50), false), versioned);
    // Scripts are registered under the names they define.
    vm::MethodInfo* shapesInit = pool->scriptAt(0)->init();
    EXPECT_EQ(lookup->findDomainScript(domain, name("makeShape"), package("fixture.shapes", 50), false), shapesInit);
    EXPECT_EQ(lookup->findDomainScript(domain, name("Shape"), package("fixture.shapes", 50), false), shapesInit);
}

TEST_F(GeneratedBlockParseTest, SubtypesThroughDisplayAndSecondaryList)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    vm::Traits* shape = classNamed(pool, TestbuiltinBlock::ClassId::Shape);
    vm::Traits* square = classNamed(pool, TestbuiltinBlock::ClassId::Square);
    vm::Traits* ishape = classNamed(pool, TestbuiltinBlock::ClassId::IShape);
    vm::Traits* inamed = classNamed(pool, TestbuiltinBlock::ClassId::INamed);
    vm::Traits* ilabeled = classNamed(pool, TestbuiltinBlock::ClassId::ILabeled);
    vm::Traits* object = types->builtin(vm::kBuiltinObject);
    EXPECT_EQ(square->supertypePosition(), 2);
    EXPECT_EQ(ishape->supertypePosition(), vm::Traits::kSecondaryPosition);
    EXPECT_TRUE(square->isSubtypeOf(shape));
    EXPECT_TRUE(square->isSubtypeOf(object));
    EXPECT_TRUE(square->isSubtypeOf(ilabeled));
    EXPECT_TRUE(square->isSubtypeOf(inamed));
    EXPECT_TRUE(square->isSubtypeOf(ishape));
    EXPECT_TRUE(shape->isSubtypeOf(ishape));
    EXPECT_FALSE(shape->isSubtypeOf(inamed));
    EXPECT_FALSE(shape->isSubtypeOf(square));
    EXPECT_TRUE(ilabeled->isSubtypeOf(ishape));
    // ILabeled's parents are listed once in Square's list.
    int ishapeEntries = 0;
    for (vm::Traits** s = square->secondaryList(); *s; ++s)
        ishapeEntries += *s == ishape;
    EXPECT_EQ(ishapeEntries, 1);
}

TEST_F(GeneratedBlockParseTest, ResolutionLaysOutSlotsAndBindings)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    vm::Traits* shape = classNamed(pool, TestbuiltinBlock::ClassId::Shape);
    vm::Traits* square = classNamed(pool, TestbuiltinBlock::ClassId::Square);
    EXPECT_EQ(errorOf([&] { square->resolve(true); }), 0);
    ASSERT_TRUE(shape->isResolved());
    vm::Traits* object = types->builtin(vm::kBuiltinObject);
    EXPECT_EQ(object->dynamicTablePosition(), 32u);
    EXPECT_EQ(object->totalSize(), 48u);

    vm::TraitsBindings* bindings = shape->getBindings();
    // Public members live in the unnamed public namespace.
    vm::Namespace* pub = core->publicNamespaceFor(50);
    auto slotOf = [&](const char* slotName) {
        intptr_t binding = bindings->findBinding(name(slotName), pub);
        EXPECT_EQ(vm::TraitsBindings::kindOf(binding), vm::TraitsBindings::kVar) << slotName;
        return bindings->slot(vm::TraitsBindings::idOf(binding));
    };
    // 32-bit slots first, then references at the next multiple of 8, then Numbers.
    EXPECT_EQ(slotOf("flag").offset(), 32u);
    EXPECT_EQ(slotOf("sides").offset(), 36u);
    EXPECT_EQ(slotOf("label").offset(), 48u);
    EXPECT_EQ(slotOf("weight").offset(), 56u);
    EXPECT_EQ(slotOf("flag").slotKind(), vm::TraitsBindings::kBooleanSlot);
    EXPECT_EQ(slotOf("label").slotKind(), vm::TraitsBindings::kStringSlot);
    EXPECT_EQ(slotOf("weight").slotKind(), vm::TraitsBindings::kNumberSlot);
    EXPECT_EQ(shape->totalSize(), 64u);
    EXPECT_EQ(shape->dynamicTablePosition(), 0u);

    intptr_t nameBinding = bindings->findBinding(name("name"), pub);
    EXPECT_EQ(vm::TraitsBindings::kindOf(nameBinding), vm::TraitsBindings::kGetSet);
    vm::TraitsBindings* squareBindings = square->getBindings();
    intptr_t squareName = squareBindings->findBinding(name("name"), pub);
    EXPECT_EQ(vm::TraitsBindings::kindOf(squareName), vm::TraitsBindings::kGetSet);
    EXPECT_EQ(vm::TraitsBindings::idOf(squareName), vm::TraitsBindings::idOf(nameBinding));
    intptr_t area = squareBindings->findBinding(name("area"), pub);
    EXPECT_EQ(area, bindings->findBinding(name("area"), pub));
    EXPECT_EQ(squareBindings->method(vm::TraitsBindings::idOf(area)), pool->methodAt(Shapes::MethodId::Square_area));
    EXPECT_EQ(bindings->method(vm::TraitsBindings::idOf(area)), pool->methodAt(Shapes::MethodId::Shape_area));
    EXPECT_EQ(square->totalSize(), 64u);
}

TEST_F(GeneratedBlockParseTest, MethodNamesAndSignatures)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    auto nameOf = [&](uint32_t id) {
        vm::String* text = pool->methodAt(id)->getMethodName();
        std::string out;
        for (int32_t i = 0; text && i < text->length(); ++i)
            out += char(text->charAt(i));
        return out;
    };
    EXPECT_EQ(nameOf(Shapes::MethodId::Shape_get_name), "fixture.shapes::Shape/get name");
    EXPECT_EQ(nameOf(Shapes::MethodId::Shape_staticInit), "fixture.shapes::Shape$cinit");
    EXPECT_EQ(nameOf(Shapes::MethodId::Shapes_scriptInit), "global$init");
    core->options.keepMethodNames = 0;
    EXPECT_EQ(nameOf(Shapes::MethodId::Shape_get_name), "MethodInfo-10");
    core->options.keepMethodNames = 1;

    vm::Traits* square = classNamed(pool, TestbuiltinBlock::ClassId::Square);
    square->resolve(false);
    vm::MethodSignature* sig = pool->methodAt(Shapes::MethodId::Square_construct)->getSignature();
    EXPECT_EQ(sig->paramCount, 1);
    EXPECT_EQ(sig->optionalCount, 1);
    EXPECT_EQ(sig->paramType(0), square);
    EXPECT_EQ(sig->paramType(1), types->builtin(vm::kBuiltinNumber));
    EXPECT_EQ(sig->defaultValue(0), core->intToAtom(1));
    vm::MethodSignature* area = pool->methodAt(Shapes::MethodId::Shape_area)->getSignature();
    EXPECT_EQ(area->returnType, types->builtin(vm::kBuiltinNumber));
}

TEST_F(GeneratedBlockParseTest, MultinamesAreDecodedOnceForAllUses)
{
    vm::PoolObject* pool = parseBuiltin();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->decodedMultiname(1), nullptr);
    pool->decodeAllMultinames();
    const vm::Multiname* decoded = pool->decodedMultiname(1);
    ASSERT_NE(decoded, nullptr);
    vm::Multiname fresh;
    pool->decodeMultinameAt(1, fresh);
    EXPECT_EQ(decoded->name, fresh.name);
    EXPECT_EQ(decoded->ns, fresh.ns);
    EXPECT_EQ(decoded->flags, fresh.flags);
    pool->decodeAllMultinames();
    EXPECT_EQ(pool->decodedMultiname(1), decoded);
}

TEST_F(GeneratedBlockParseTest, GameStubResolvesToItsShippedBlock)
{
    ASSERT_NE(parseBuiltin(), nullptr);
    int32_t error = 0;
    vm::PoolObject* game = parseGameStub(error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->isNative);
    EXPECT_EQ(game->descriptor, &TestgameBlock::descriptor);
    EXPECT_EQ(game->firstGlobalMethodNumber, int32_t(TestbuiltinBlock::methodCount));
    vm::Traits* room = game->classAt(0)->instanceTraits();
    EXPECT_EQ(room->base()->name(), name("Shape"));
    vm::MethodInfo* area = game->methodAt(Room::MethodId::Room_area);
    EXPECT_EQ(area->binding().thunk, vm::BlockNatives::invokerThunk(vm::BlockNatives::kNumberInvoker));
    EXPECT_EQ(game->methodAt(Room::MethodId::Room_enter)->binding().thunk,
              vm::BlockNatives::invokerThunk(vm::BlockNatives::kGeneralInvoker));
    EXPECT_EQ(errorOf([&] { room->resolve(true); }), 0);
    // Slots of a class in another block are numbered after the base's, ignoring the compiler's ids.
    vm::TraitsBindings* bindings = room->getBindings();
    intptr_t visits = bindings->findBinding(name("visits"), core->publicNamespaceFor(0));
    EXPECT_EQ(vm::TraitsBindings::idOf(visits), room->base()->getBindings()->slotCount());
    EXPECT_EQ(bindings->slot(vm::TraitsBindings::idOf(visits)).offset(), 64u);
    EXPECT_EQ(room->totalSize(), 72u);
}

TEST_F(GeneratedBlockParseTest, StubOfABlockWithANativeMethodIsRefused)
{
    ASSERT_NE(parseBuiltin(), nullptr);
    BlockParts parts = BlockParts::minimal();
    parts.methods = {{0, 0, 0, 0x20}};
    static std::vector<uint8_t> bytes;
    bytes = parts.build();
    static vm::CompiledBlockDescriptor descriptor {};
    std::memset(descriptor.digest, 0x5A, 20);
    descriptor.blockBytes = bytes.data();
    descriptor.blockLength = bytes.size();
    static vm::CompiledBlockDescriptor* const table[] = {&descriptor, nullptr};
    vm::AbcParser::setDigestTable(table);
    uint8_t stub[24] = {};
    std::memset(stub + 4, 0x5A, 20);
    EXPECT_EQ(errorOf([&] { vm::AbcParser::decode(core, stub, 24, nullptr, domain, nullptr, 0); }), 1079);
}

void stubBody() {}

TEST_F(GeneratedBlockParseTest, DescriptorMethodTableAndMarksBindMethods)
{
    BlockParts parts = BlockParts::minimal();
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.bodies = {{1, 1, 1, 0, 1, 1, 0x47, 0, 0}};
    static std::vector<uint8_t> bytes;
    bytes = parts.build();
    static const vm::CompiledCode methodTable[] = {&stubBody, nullptr};
    static const uint32_t marks[] = {0, 3};
    static vm::CompiledBlockDescriptor descriptor {};
    std::memset(descriptor.digest, 0x7C, 20);
    descriptor.blockBytes = bytes.data();
    descriptor.blockLength = bytes.size();
    descriptor.methodTable = methodTable;
    descriptor.methodCount = 2;
    descriptor.methodMarks = marks;
    static vm::CompiledBlockDescriptor* const table[] = {&descriptor, nullptr};
    vm::AbcParser::setDigestTable(table);
    uint8_t stub[24] = {};
    std::memset(stub + 4, 0x7C, 20);
    vm::PoolObject* pool = nullptr;
    ASSERT_EQ(errorOf([&] { pool = vm::AbcParser::decode(core, stub, 24, nullptr, domain, nullptr, 0); }), 0);
    vm::MethodInfo* compiled = pool->methodAt(0);
    EXPECT_TRUE(compiled->flags() & vm::MethodInfo::kCompiledBody);
    EXPECT_EQ(compiled->compiledCode(), &stubBody);
    EXPECT_FALSE(compiled->flags() & vm::MethodInfo::kDescriptorMark);
    // Method 1 has no compiled body: it keeps its byte-code body and is not bound.
    vm::MethodInfo* interpreted = pool->methodAt(1);
    EXPECT_TRUE(interpreted->flags() & vm::MethodInfo::kNotBound);
    EXPECT_NE(interpreted->bodyPosition(), nullptr);
    EXPECT_TRUE(interpreted->flags() & vm::MethodInfo::kDescriptorMark);
    EXPECT_EQ(vm::BlockNatives::poolFor(&descriptor, core), pool);
    // A later parse by the same core is the one compiled code finds.
    vm::PoolObject* again = nullptr;
    ASSERT_EQ(errorOf([&] { again = vm::AbcParser::decode(core, stub, 24, nullptr, domain, nullptr, 0); }), 0);
    EXPECT_EQ(vm::BlockNatives::poolFor(&descriptor, core), again);
    EXPECT_EQ(vm::BlockNatives::poolFor(&descriptor, nullptr), nullptr);
}

TEST_F(GeneratedBlockParseTest, FunctionMayBeExtendedOnlyInNativeBlocks)
{
    ASSERT_NE(parseBuiltin(), nullptr);
    // A block that names Function (public, unnamed package) as the base of its one class.
    BlockParts parts = BlockParts::minimal();
    parts.strings = {"Function", "", "F"};
    parts.namespaces = {{0x16, 2}};
    parts.multinames = {{0x07, 1, 1}, {0x07, 1, 3}};
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.instances = {{2, 1, 0x01, 0, 1, 0}};
    parts.classes = {{2, 0}};
    parts.scripts = {{0, 0}};
    static std::vector<uint8_t> bytes;
    bytes = parts.build();
    static vm::CompiledBlockDescriptor descriptor {};
    std::memset(descriptor.digest, 0x6B, 20);
    descriptor.blockBytes = bytes.data();
    descriptor.blockLength = bytes.size();
    static vm::CompiledBlockDescriptor* const table[] = {&descriptor, nullptr};
    vm::AbcParser::setDigestTable(table);
    uint8_t stub[24] = {};
    std::memset(stub + 4, 0x6B, 20);
    EXPECT_EQ(errorOf([&] { vm::AbcParser::decode(core, stub, 24, nullptr, domain, nullptr, 0); }), 1103);
    static const vm::NativeMethodEntry entries[] = {{nullptr, 0, nullptr, 2}, {nullptr, 0, nullptr, -1}};
    vm::BlockNatives natives(core, nullptr, nullptr, 3, 0);
    natives.fillMethods(entries);
    EXPECT_EQ(errorOf([&] {
        vm::AbcParser::decode(core, bytes.data(), uint32_t(bytes.size()), nullptr, domain, &natives, 0);
    }), 0);
}

} // namespace
} // namespace abctest

namespace abctest {
namespace {

// With a collection at every allocation, whatever the parser and the type
// model hold without a root or a barrier would be freed under them.
TEST(AbcCollectionStressTest, ParseAndResolveSurviveACollectionAtEveryAllocation)
{
    gc::CollectorSettings settings;
    settings.mode = gc::CollectorSettings::kGreedy;
    vmtest::HeapSession session(settings);
    gc::GC* collector = session.collector();
    auto* core = new vmtest::TestCore(collector);
    core->initialize(0);
    vm::Domain* domain = vm::Domain::create(core, nullptr);
    bool threw = vmtest::threwScriptError(core, [&] {
        vm::BlockNatives natives(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                                 TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
        natives.fillClasses(TestbuiltinBlock::nativeClasses);
        natives.fillMethods(TestbuiltinBlock::nativeMethods);
        vm::PoolObject* pool = natives.parse(domain);
        for (uint32_t i = 0; i < pool->classCount(); ++i)
            pool->classAt(i)->instanceTraits()->resolve(false);
        collector->collect();
        vm::Traits* square = pool->classAt(TestbuiltinBlock::ClassId::Square)->instanceTraits();
        EXPECT_TRUE(square->name()->equalsLatin1("Square"));
        EXPECT_TRUE(square->isSubtypeOf(pool->classAt(TestbuiltinBlock::ClassId::ILabeled)->instanceTraits()));
        intptr_t area = square->getBindings()->findBinding(core->internConstantString("area"),
                                                           core->publicNamespaceFor(50));
        EXPECT_EQ(vm::TraitsBindings::kindOf(area), vm::TraitsBindings::kMethod);
        EXPECT_TRUE(pool->stringAt(1)->length() > 0);
    });
    EXPECT_FALSE(threw) << "the builtin block did not parse";
    delete core;
}

} // namespace
} // namespace abctest
