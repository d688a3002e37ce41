// The type model on the types of the generated test builtin block: subtyping through the display
// and the secondary lists, instance layout, release maps, override checks, default values.

#include "../abc/AbcTestSupport.h"
#include "TestbuiltinBlock.h"
#include "TestbuiltinShapesBodies.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TraitsMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace abctest {
namespace {

using vm::TestbuiltinBlock;
using vm::Traits;
using Id = vm::TestbuiltinBlock::ClassId;

class TraitsTest : public AbcTest {
protected:
    void SetUp() override
    {
        AbcTest::SetUp();
        root(pool);
        vm::BlockNatives natives(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                                 TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
        natives.fillClasses(TestbuiltinBlock::nativeClasses);
        natives.fillMethods(TestbuiltinBlock::nativeMethods);
        ASSERT_EQ(errorOf([&] { pool = natives.parse(domain); }), 0);
        types = core->types;
    }

    Traits* instance(uint32_t classId) { return pool->classAt(classId)->instanceTraits(); }

    // A block parsed into the builtin domain, so that it can name the builtin types.
    vm::PoolObject* parseInDomain(const std::vector<uint8_t>& bytes)
    {
        keptBlocks.push_back(bytes);
        const std::vector<uint8_t>& kept = keptBlocks.back();
        static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
        vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
        natives.fillMethods(none);
        vm::PoolObject* parsed = nullptr;
        EXPECT_EQ(errorOf([&] {
            parsed = vm::AbcParser::decode(core, kept.data(), uint32_t(kept.size()), nullptr, domain, &natives, 0);
        }), 0);
        return parsed;
    }

    vm::PoolObject* pool = nullptr;
    vm::CoreTypes* types = nullptr;
};

TEST_F(TraitsTest, DeepHierarchiesMoveToTheSecondaryList)
{
    Traits* deep1 = instance(Id::Deep1);
    Traits* deep7 = instance(Id::Deep7);
    Traits* deep8 = instance(Id::Deep8);
    Traits* deep9 = instance(Id::Deep9);
    Traits* deep10 = instance(Id::Deep10);
    EXPECT_EQ(deep1->supertypePosition(), 1);
    EXPECT_EQ(deep7->supertypePosition(), 7);
    EXPECT_EQ(deep8->supertypePosition(), Traits::kSecondaryPosition);
    EXPECT_TRUE(deep10->isSubtypeOf(deep8));
    EXPECT_TRUE(deep10->isSubtypeOf(deep9));
    EXPECT_TRUE(deep10->isSubtypeOf(deep1));
    EXPECT_TRUE(deep10->isSubtypeOf(types->builtin(vm::kBuiltinObject)));
    EXPECT_FALSE(deep8->isSubtypeOf(deep9));
    EXPECT_TRUE(deep8->isSubtypeOf(deep8));
    // Deep9 adds no interface, so its subclass made a list that starts with Deep9 and both share it.
    EXPECT_EQ(deep9->secondaryList()[0], deep9);
    EXPECT_EQ(deep10->secondaryList(), deep9->secondaryList());

    Traits* marked = instance(Id::Marked);
    Traits* mark = instance(Id::IMark);
    EXPECT_TRUE(marked->isSubtypeOf(mark));
    EXPECT_TRUE(marked->isSubtypeOf(deep8));
    EXPECT_NE(marked->secondaryList(), deep9->secondaryList());
    EXPECT_FALSE(deep10->isSubtypeOf(mark));
    EXPECT_FALSE(deep10->isSubtypeOf(mark));
    EXPECT_TRUE(deep10->isSubtypeOf(deep9));
}

TEST_F(TraitsTest, DynamicTablesAndTotalSizes)
{
    Traits* open = instance(Id::Open);
    Traits* closed = instance(Id::Closed);
    Traits* sealed = instance(Id::Sealed);
    ASSERT_EQ(errorOf([&] {
        closed->resolve(true);
        sealed->resolve(true);
    }), 0);
    EXPECT_TRUE(open->isDynamic());
    EXPECT_EQ(open->dynamicTablePosition(), 32u);
    EXPECT_EQ(open->totalSize(), 48u);
    // A sealed subclass of a dynamic class other than Object keeps the table.
    EXPECT_FALSE(closed->isDynamic());
    EXPECT_EQ(closed->dynamicTablePosition(), 32u);
    EXPECT_EQ(closed->totalSize(), 48u);
    // A sealed subclass of Object has none.
    EXPECT_EQ(sealed->dynamicTablePosition(), 0u);
    EXPECT_EQ(sealed->totalSize(), 32u);
}

TEST_F(TraitsTest, SlotReleaseMapsInWordAndArrayForm)
{
    Traits* small = instance(Id::Small);
    Traits* large = instance(Id::Large);
    Traits* plain = instance(Id::Plain);
    ASSERT_EQ(errorOf([&] {
        small->resolve(true);
        large->resolve(true);
        plain->resolve(true);
    }), 0);
    EXPECT_EQ(small->totalSize() - small->instanceSize(), 248u);
    EXPECT_TRUE(small->releaseMapIsWord());
    EXPECT_TRUE(small->hasReleaseMap());
    EXPECT_TRUE(small->slotNeedsRelease(0));
    EXPECT_FALSE(small->slotNeedsRelease(1));
    EXPECT_TRUE(small->slotNeedsRelease(60));
    EXPECT_EQ(large->totalSize() - large->instanceSize(), 256u);
    EXPECT_FALSE(large->releaseMapIsWord());
    // The int comes first (unit 0), the strings follow at the next multiple of 8.
    EXPECT_FALSE(large->slotNeedsRelease(0));
    EXPECT_TRUE(large->slotNeedsRelease(2));
    EXPECT_TRUE(large->slotNeedsRelease(62));
    EXPECT_TRUE(plain->releaseMapIsWord());
    EXPECT_FALSE(plain->hasReleaseMap());
}

TEST_F(TraitsTest, DestroyingSlotsDropsTheirReferences)
{
    Traits* shape = instance(Id::Shape);
    ASSERT_EQ(errorOf([&] { shape->resolve(true); }), 0);
    auto* object = static_cast<uint8_t*>(collector->alloc(shape->totalSize(), gc::GC::kZero | gc::GC::kContainsPointers));
    vm::String* label = core->newStringLatin1("label text");
    label->incrementRef();
    uint32_t before = label->refCount();
    vm::Atom atom = label->toAtom();
    std::memcpy(object + 48, &atom, sizeof(atom));
    // The native part is the object's own to release.
    object[shape->instanceSize() - 1] = 1;
    shape->destroySlots(object);
    EXPECT_EQ(label->refCount(), before - 1);
    EXPECT_EQ(object[shape->instanceSize() - 1], 1);
    for (uint32_t i = shape->instanceSize(); i < shape->totalSize(); ++i)
        ASSERT_EQ(object[i], 0) << i;
}

TEST_F(TraitsTest, OverridesMustKeepTheSignature)
{
    CapturingSink* sink = captureConsole();
    struct Case {
        uint32_t classId;
        const char* diagnostic;
    };
    const Case cases[] = {
        {Id::ExtraOptional, "\nparam count mismatch\n   virt params=1 optional=0 "},
        {Id::OtherReturn, "\nreturn types dont match\n   virt String "},
        {Id::OtherParam, "\nparam 1 incompatible\n"},
    };
    for (const Case& c : cases) {
        sink->captured.clear();
        EXPECT_EQ(errorOf([&] { instance(c.classId)->resolve(true); }), 1053) << c.diagnostic;
        EXPECT_NE(sink->captured.find(c.diagnostic), std::string::npos) << sink->captured;
        EXPECT_FALSE(instance(c.classId)->isResolved());
    }
    sink->captured.clear();
    EXPECT_EQ(errorOf([&] { instance(Id::Faithful)->resolve(true); }), 0);
    EXPECT_EQ(sink->captured, "");
    // Without raising, a bad override still resolves (the block is trusted).
    EXPECT_EQ(errorOf([&] { instance(Id::ExtraOptional)->resolve(false); }), 0);
    EXPECT_TRUE(instance(Id::ExtraOptional)->isResolved());
}

TEST_F(TraitsTest, ReceiverConversionForOverridesOfObjectMethods)
{
    Traits* square = instance(Id::Square);
    ASSERT_EQ(errorOf([&] { square->resolve(true); }), 0);
    vm::MethodInfo* area = pool->methodAt(vm::TestbuiltinShapesBodies::MethodId::Square_area);
    EXPECT_FALSE(area->flags() & vm::MethodInfo::kReceiverConversion);
    EXPECT_TRUE(area->isResolved());
}

TEST_F(TraitsTest, SlotDefaultValues)
{
    BlockParts parts = BlockParts::minimal();
    parts.strings = {"x"};
    parts.namespaces = {{0x16, 1}};
    BlockBytes doubles;
    std::vector<uint8_t> bytes = parts.build();
    // Insert one double (2.5) in the double pool: after the int and uint counts.
    doubles.u30(2).d64(2.5);
    bytes.erase(bytes.begin() + 6);
    bytes.insert(bytes.begin() + 6, doubles.bytes.begin(), doubles.bytes.end());
    vm::PoolObject* block = parseInDomain(bytes);
    ASSERT_NE(block, nullptr);
    Traits* intType = types->builtin(vm::kBuiltinInt);
    Traits* stringType = types->builtin(vm::kBuiltinString);
    EXPECT_EQ(block->slotDefaultValue(0, 0, true, intType), vm::integerAtom(0));
    EXPECT_EQ(errorOf([&] { block->slotDefaultValue(1, 0x06, true, intType); }), 1102);
    EXPECT_EQ(block->slotDefaultValue(1, 0x06, false, intType), vm::kUndefinedAtom);
    EXPECT_EQ(block->slotDefaultValue(0, 0x0C, true, stringType), vm::kNullStringAtom);
    EXPECT_EQ(block->slotDefaultValue(1, 0x0C, true, stringType), vm::kNullObjectAtom);
    EXPECT_EQ(block->slotDefaultValue(0, 0, true, nullptr), vm::kUndefinedAtom);
    EXPECT_TRUE(std::isnan(core->atomToNumber(block->slotDefaultValue(0, 0, true, types->builtin(vm::kBuiltinNumber)))));
    EXPECT_EQ(errorOf([&] { block->slotDefaultValue(9, 0x03, true, intType); }), 1032);
    EXPECT_EQ(errorOf([&] { block->slotDefaultValue(1, 0x0B, true, intType); }), 1102);
    EXPECT_EQ(errorOf([&] { block->slotDefaultValue(1, 0x42, true, nullptr); }), 1107);
}

TEST_F(TraitsTest, ActivationSlotsWithValuesGetASyntheticInitializer)
{
    // One method needing an activation whose one slot x:int defaults to 7.
    BlockParts parts = BlockParts::minimal();
    parts.ints = {7};
    parts.strings = {"x", "", "int"};
    parts.namespaces = {{0x16, 2}};
    parts.multinames = {{0x07, 1, 1}, {0x07, 1, 3}};
    parts.methods = {{0, 0, 0, 0x02}};
    parts.bodies = {{0, 1, 2, 0, 1, 1, 0x47, 0, 1, 1, 0x00, 1, 2, 1, 0x03}};
    vm::PoolObject* block = parseInDomain(parts.build());
    ASSERT_NE(block, nullptr);
    Traits* activation = block->methodAt(0)->activationTraits();
    ASSERT_NE(activation, nullptr);
    ASSERT_EQ(errorOf([&] { activation->resolve(true); }), 0);
    ASSERT_NE(activation->init(), nullptr);
    EXPECT_EQ(activation->init()->methodId(), -1);
    EXPECT_EQ(activation->init()->declaringTraits(), activation);
    vm::TraitsBindings* bindings = activation->getBindings();
    EXPECT_EQ(bindings->slot(0).type, types->builtin(vm::kBuiltinInt));
    EXPECT_EQ(bindings->slot(0).offset(), 32u);
}

TEST_F(TraitsTest, SlotDefaultsVisitOnlyValuesNotStoredAsZero)
{
    // An activation declaring x:Number, n:int = 5, s:String = "a", u (untyped), const k:String = "K"
    // and z:int without a value, with slot ids 1 to 6.
    BlockParts parts = BlockParts::minimal();
    parts.ints = {5};
    parts.strings = {"x", "", "int", "Number", "String", "n", "s", "u", "k", "a", "K", "z"};
    parts.namespaces = {{0x16, 2}};
    parts.multinames = {{0x07, 1, 1}, {0x07, 1, 3},  {0x07, 1, 4},  {0x07, 1, 5},
                        {0x07, 1, 6}, {0x07, 1, 7}, {0x07, 1, 8}, {0x07, 1, 9}, {0x07, 1, 12}};
    parts.methods = {{0, 0, 0, 0x02}};
    parts.bodies = {{0, 1, 2, 0, 1, 1, 0x47, 0, 6,
                     1, 0x00, 1, 3, 0,
                     5, 0x00, 2, 2, 1, 0x03,
                     6, 0x00, 3, 4, 10, 0x01,
                     7, 0x00, 4, 0, 0,
                     8, 0x06, 5, 4, 11, 0x01,
                     9, 0x00, 6, 2, 0}};
    vm::PoolObject* block = parseInDomain(parts.build());
    ASSERT_NE(block, nullptr);
    Traits* activation = block->methodAt(0)->activationTraits();
    ASSERT_NE(activation, nullptr);
    ASSERT_EQ(errorOf([&] { activation->resolve(true); }), 0);
    ASSERT_NE(activation->init(), nullptr);
    EXPECT_EQ(activation->init()->declaringTraits(), activation);

    std::vector<std::pair<uint32_t, vm::Atom>> visited;
    auto collect = [](void* context, uint32_t slot, vm::Atom value) {
        static_cast<std::vector<std::pair<uint32_t, vm::Atom>>*>(context)->emplace_back(slot, value);
    };
    EXPECT_EQ(activation->visitSlotDefaults(collect, &visited, true), 5u);
    ASSERT_EQ(visited.size(), 5u);
    EXPECT_EQ(visited[0].first, 0u);
    EXPECT_TRUE(std::isnan(core->atomToNumber(visited[0].second)));
    EXPECT_EQ(visited[1], std::make_pair(1u, vm::integerAtom(5)));
    EXPECT_EQ(visited[2].first, 2u);
    EXPECT_EQ(visited[2].second, block->stringAt(10)->toAtom());
    EXPECT_EQ(visited[3], std::make_pair(3u, vm::kUndefinedAtom));
    EXPECT_EQ(visited[4].first, 4u);
    EXPECT_EQ(visited[4].second, block->stringAt(11)->toAtom());
}

TEST_F(TraitsTest, MetadataOfSlotsAndMethodsAlongTheChain)
{
    Traits* shape = instance(Id::Shape);
    Traits* square = instance(Id::Square);
    ASSERT_EQ(errorOf([&] { square->resolve(true); }), 0);
    vm::Namespace* pub = core->publicNamespaceFor(50);
    auto idOf = [&](Traits* t, const char* name) {
        return vm::TraitsBindings::idOf(t->getBindings()->findBinding(core->internConstantString(name), pub));
    };
    vm::PoolObject* found = nullptr;
    const uint8_t* area = square->getMetadata()->methodMetadata(idOf(square, "area"), &found);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(found, pool);
    EXPECT_TRUE(pool->metadataListHasName(area, core->internConstantString("Inspectable")));
    EXPECT_FALSE(pool->metadataListHasName(area, core->internConstantString("Bindable")));
    const uint8_t* label = shape->getMetadata()->slotMetadata(idOf(shape, "label"), &found);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(pool->metadataListHasName(label, core->internConstantString("Bindable")));
    EXPECT_EQ(shape->getMetadata()->slotMetadata(idOf(shape, "weight"), &found), nullptr);
    EXPECT_EQ(found, nullptr);
    // The metadata cache holds one record; a dropped one is rebuilt the same.
    EXPECT_EQ(shape->getMetadata(), shape->getMetadata());
}

TEST_F(TraitsTest, CatchScopesHoldOneTypedSlot)
{
    BlockParts parts = BlockParts::minimal();
    parts.strings = {"e", "", "Error", "int"};
    parts.namespaces = {{0x16, 2}};
    parts.multinames = {{0x07, 1, 1}, {0x07, 1, 3}, {0x07, 1, 4}};
    vm::PoolObject* block = parseInDomain(parts.build());
    ASSERT_NE(block, nullptr);
    static const uint8_t errorType[] = {2};
    static const uint8_t intType[] = {3};
    vm::String* name = core->internConstantString("e");
    Traits* scope = nullptr;
    ASSERT_EQ(errorOf([&] {
        scope = Traits::newCatchTraits(true, block, errorType, name, core->publicNamespace());
    }), 0);
    EXPECT_EQ(scope->kind(), Traits::kCatch);
    EXPECT_TRUE(scope->isResolved());
    intptr_t binding = scope->getBindings()->findBinding(name, core->publicNamespace());
    EXPECT_EQ(binding, vm::TraitsBindings::makeBinding(0, vm::TraitsBindings::kVar));
    EXPECT_EQ(scope->typeOfBinding(binding), instance(Id::Error));
    EXPECT_EQ(scope->getBindings()->slot(0).offset(), 32u);
    EXPECT_EQ(scope->totalSize(), 40u);
    Traits* intScope = Traits::newCatchTraits(true, block, intType, name, core->publicNamespace());
    EXPECT_EQ(intScope->getBindings()->slot(0).slotKind(), vm::TraitsBindings::kIntSlot);
    EXPECT_EQ(intScope->totalSize(), 40u);
}

TEST_F(TraitsTest, AssignabilityFollowsRepresentationAndBases)
{
    Traits* shape = instance(Id::Shape);
    Traits* square = instance(Id::Square);
    Traits* object = types->builtin(vm::kBuiltinObject);
    Traits* intType = types->builtin(vm::kBuiltinInt);
    Traits* numberType = types->builtin(vm::kBuiltinNumber);
    EXPECT_TRUE(Traits::isAssignableTo(square, shape));
    EXPECT_FALSE(Traits::isAssignableTo(shape, square));
    EXPECT_TRUE(Traits::isAssignableTo(object, nullptr));
    EXPECT_FALSE(Traits::isAssignableTo(square, object));
    EXPECT_FALSE(Traits::isAssignableTo(intType, numberType));
    EXPECT_TRUE(Traits::isAssignableTo(intType, intType));
    EXPECT_GT(shape->indexOfNamespace(), 0);
}

TEST_F(TraitsTest, ArgumentsInNativeForm)
{
    vm::MethodInfo* method = pool->methodAt(vm::TestbuiltinShapesBodies::MethodId::Shape_area);
    using K = vm::TraitsBindings;
    const uint8_t kinds[] = {K::kAtomSlot, K::kIntSlot, K::kUintSlot, K::kBooleanSlot, K::kNumberSlot, K::kStringSlot};
    vm::String* text = core->internConstantString("t");
    const vm::Atom values[] = {vm::kUndefinedAtom, core->intToAtom(-3), core->uintToAtom(7), vm::kTrueAtom,
                               core->doubleToAtom(2.5), text->toAtom()};
    uint64_t cells[6] = {};
    // Without the native-form flag the cells are atoms.
    method->setArgsFromAtoms(cells, 0, 6, kinds, values);
    EXPECT_EQ(cells[1], values[1]);
    method->setFlags(vm::MethodInfo::kUnboxedArgs);
    method->setArgsFromAtoms(cells, 0, 6, kinds, values);
    EXPECT_EQ(int32_t(uint32_t(cells[1])), -3);
    EXPECT_EQ(cells[2], 7u);
    EXPECT_EQ(cells[3], 1u);
    EXPECT_EQ(cells[5], reinterpret_cast<uint64_t>(text));
    vm::Atom back[6];
    method->argsAsAtoms(cells, 0, 6, kinds, back);
    EXPECT_EQ(back[0], vm::kUndefinedAtom);
    EXPECT_EQ(back[1], core->intToAtom(-3));
    EXPECT_EQ(back[2], core->uintToAtom(7));
    EXPECT_EQ(back[3], vm::kTrueAtom);
    EXPECT_EQ(core->atomToNumber(back[4]), 2.5);
    EXPECT_EQ(back[5], text->toAtom());
    method->clearFlags(vm::MethodInfo::kUnboxedArgs);
}

TEST_F(TraitsTest, VectorTypesOfSlots)
{
    Traits* holder = instance(Id::Holder);
    ASSERT_EQ(errorOf([&] { holder->resolve(true); }), 0);
    vm::TraitsBindings* bindings = holder->getBindings();
    auto typeOf = [&](const char* name) {
        intptr_t binding = bindings->findBinding(core->internConstantString(name), core->publicNamespaceFor(50));
        return holder->typeOfBinding(binding);
    };
    Traits* ints = typeOf("ints");
    EXPECT_EQ(ints, types->builtin(vm::kBuiltinVectorInt));
    EXPECT_TRUE(ints->name()->equalsLatin1("Vector.<int>"));
    EXPECT_EQ(typeOf("anything"), types->builtin(vm::kBuiltinVectorObject));
    Traits* shapes = typeOf("shapes");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->kind(), Traits::kParameterized);
    EXPECT_EQ(shapes->typeParameter(), instance(Id::Shape));
    EXPECT_EQ(shapes->base(), types->builtin(vm::kBuiltinVectorObject));
    EXPECT_TRUE(shapes->name()->equalsLatin1("Vector.<fixture.shapes::Shape>"));
    // The same parameter gives the same type again.
    EXPECT_EQ(pool->vectorTypeFor(types->builtin(vm::kBuiltinVector), instance(Id::Shape)), shapes);
    EXPECT_EQ(pool->vectorTypeFor(types->builtin(vm::kBuiltinVector), types->builtin(vm::kBuiltinInt)), ints);
    EXPECT_EQ(pool->vectorTypeFor(instance(Id::Shape), nullptr), nullptr);
}

TEST_F(TraitsTest, MethodNameTextByBindingNamespace)
{
    auto text = [&](uint32_t id) {
        vm::String* s = pool->methodNameText(int32_t(id));
        std::string out;
        for (int32_t i = 0; s && i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    };
    using M = vm::TestbuiltinShapesBodies::MethodId;
    EXPECT_EQ(text(M::Shape_area), "area");
    EXPECT_EQ(text(M::fixture_shapes_makeShape), "fixture.shapes::makeShape");
    EXPECT_EQ(text(M::Shape_construct), "Shape");
}

// The test block parsed again with a native part of kNativeSize bytes under NativeHolder, its
// script slots placed after it.
class NativeSlotLayoutTest : public AbcTest {
protected:
    static constexpr uint16_t kNativeSize = 56;

    void SetUp() override
    {
        AbcTest::SetUp();
        root(pool);
        for (const vm::NativeClassEntry* e = TestbuiltinBlock::nativeClasses; e->classId != -1; ++e)
            classes.push_back(*e);
        vm::NativeClassEntry holder {};
        holder.classId = int32_t(Id::NativeHolder);
        holder.instanceSize = kNativeSize;
        holder.instanceSlotOffset = kNativeSize;
        classes.push_back(holder);
        vm::NativeClassEntry end {};
        end.classId = -1;
        classes.push_back(end);
        vm::BlockNatives natives(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                                 TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
        natives.fillClasses(classes.data());
        natives.fillMethods(TestbuiltinBlock::nativeMethods);
        ASSERT_EQ(errorOf([&] { pool = natives.parse(domain); }), 0);
    }

    // Every slot of the type's chain lies past the native part, inside the object, apart from
    // every other.
    void expectSlotsApart(uint32_t classId)
    {
        Traits* traits = pool->classAt(classId)->instanceTraits();
        ASSERT_EQ(errorOf([&] { traits->resolve(true); }), 0);
        vm::TraitsBindings* bindings = traits->getBindings();
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
            const vm::TraitsBindings::SlotRecord& slot = bindings->slot(i);
            bool word = slot.slotKind() >= vm::TraitsBindings::kIntSlot && slot.slotKind() <= vm::TraitsBindings::kBooleanSlot;
            uint32_t size = word ? 4 : 8;
            EXPECT_GE(slot.offset(), kNativeSize) << "slot " << i;
            EXPECT_LE(slot.offset() + size, traits->totalSize()) << "slot " << i;
            for (const auto& [offset, end] : spans)
                EXPECT_TRUE(slot.offset() >= end || slot.offset() + size <= offset) << "slot " << i << " at " << slot.offset();
            spans.emplace_back(slot.offset(), slot.offset() + size);
        }
    }

    std::vector<vm::NativeClassEntry> classes;
    vm::PoolObject* pool = nullptr;
};

TEST_F(NativeSlotLayoutTest, ScriptSubclassSlotsFollowTheNativeClassSlots)
{
    expectSlotsApart(Id::NativeHolder);
    expectSlotsApart(Id::ScriptHolder);
    expectSlotsApart(Id::DeeperHolder);
}

} // namespace
} // namespace abctest
