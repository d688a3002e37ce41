#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

using namespace vm;

namespace objectstest {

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
    toplevel = Toplevel::create(core, nullptr);
}

VTable* NativeClassFixture::instanceVTable(uint32_t classId)
{
    Traits* classTraits = pool->classAt(classId);
    Traits* traits = classTraits->instanceTraits();
    traits->resolve(true);
    return VTable::create(traits, nullptr, toplevel);
}

ClassClosure* NativeClassFixture::makeClass(uint32_t classId, CreateClassProc creator)
{
    Traits* classTraits = pool->classAt(classId);
    classTraits->resolve(true);
    VTable* classVTable = VTable::create(classTraits, nullptr, toplevel);
    classVTable->setInstanceVTable(instanceVTable(classId));
    return creator(classVTable, nullptr);
}

std::string NativeClassFixture::text(Atom atom)
{
    String* s = core->atomToString(atom);
    std::string out;
    for (int32_t i = 0; i < s->length(); ++i)
        out += char(s->charAt(i));
    return out;
}

std::string NativeClassFixture::errorOf(const std::function<void()>& work)
{
    TryFrame frame(core);
    frame.catchAction = TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
        return "";
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        return text(core->currentException->value);
    }
}

} // namespace objectstest
