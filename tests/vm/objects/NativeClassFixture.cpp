#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "support/ScriptCatch.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/GCRoot.h"

using namespace vm;

namespace objectstest {

NativeClassFixture::NativeClassFixture() = default;

NativeClassFixture::~NativeClassFixture() = default;

void NativeClassFixture::SetUp()
{
    AbcTest::SetUp();
    keep(domain);
}

void NativeClassFixture::TearDown()
{
    root_.reset();
    AbcTest::TearDown();
}

void NativeClassFixture::keepPointer(void* object)
{
    ASSERT_LT(keptCount_, kKeptRoom);
    if (!root_)
        root_ = std::make_unique<gc::GCRoot>(collector, kept_, sizeof kept_);
    kept_[keptCount_++] = object;
}

void NativeClassFixture::parseBuiltin(const std::vector<NativeClass>& natives)
{
    for (const NativeClassEntry* e = TestbuiltinBlock::nativeClasses; e->classId != -1; ++e)
        classes.push_back(*e);
    for (const NativeClass& native : natives) {
        NativeClassEntry entry {};
        entry.classId = int32_t(native.classId);
        entry.instanceSize = native.instanceSize;
        entry.instanceSlotOffset = native.instanceSize;
        classes.push_back(entry);
    }
    NativeClassEntry end {};
    end.classId = -1;
    classes.push_back(end);
    BlockNatives tables(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                        TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
    tables.fillClasses(classes.data());
    tables.fillMethods(TestbuiltinBlock::nativeMethods);
    ASSERT_EQ(AbcTest::errorOf([&] { pool = tables.parse(domain); }), 0);
    keep(pool);
    toplevel = keep(Toplevel::create(core, nullptr));
}

VTable* NativeClassFixture::instanceVTable(uint32_t classId)
{
    Traits* classTraits = pool->classAt(classId);
    Traits* traits = classTraits->instanceTraits();
    traits->resolve(true);
    return keep(VTable::create(traits, nullptr, toplevel));
}

ClassClosure* NativeClassFixture::makeClass(uint32_t classId, CreateClassProc creator)
{
    Traits* classTraits = pool->classAt(classId);
    classTraits->resolve(true);
    VTable* classVTable = VTable::create(classTraits, nullptr, toplevel);
    classVTable->setInstanceVTable(instanceVTable(classId));
    return keep(creator(classVTable, nullptr));
}

std::string NativeClassFixture::text(Atom atom)
{
    return vmtest::textOf(core, atom);
}

std::string NativeClassFixture::errorOf(const std::function<void()>& work)
{
    if (!vmtest::threwScriptError(core, work))
        return "";
    return text(core->currentException->value);
}

} // namespace objectstest
