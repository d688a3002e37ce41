#include "vm/builtin/BuiltinLoader.h"

#include "BuiltinBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClass.h"
#include "vm/objects/ErrorClass.h"
#include "vm/objects/ErrorObject.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/IntClass.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/UIntClass.h"

#include <vector>

namespace vm {

namespace {

struct NativeClassLayout {
    uint32_t classId;
    CreateClassProc creator;
    uint16_t classSize;
    uint16_t instanceSize;
};

void (*creatorEntry(CreateClassProc creator))()
{
    return reinterpret_cast<void (*)()>(creator);
}

} // namespace

PoolObject* loadBuiltinBlock(VMCore* core)
{
    using Id = BuiltinBlock::ClassId;
    const NativeClassLayout layouts[] = {
        {Id::Object, ObjectClass::create, sizeof(ObjectClass), 0},
        {Id::Class, ClassClass::create, sizeof(ClassClass), sizeof(ClassClosure)},
        {Id::Function, FunctionClass::create, sizeof(FunctionClass), sizeof(FunctionObject)},
        {Id::int_, IntClass::create, sizeof(IntClass), 0},
        {Id::uint, UIntClass::create, sizeof(UIntClass), 0},
        {Id::MethodClosure, ClassClosure::createGeneric, sizeof(ClassClosure), sizeof(MethodClosure)},
        {Id::Error, ErrorClass::create, sizeof(ErrorClass), sizeof(ErrorObject)},
    };
    std::vector<NativeClassEntry> entries;
    for (const NativeClassEntry* e = BuiltinBlock::nativeClasses; e->classId != -1; ++e) {
        NativeClassEntry entry = *e;
        for (const NativeClassLayout& layout : layouts) {
            if (uint32_t(entry.classId) != layout.classId)
                continue;
            entry.creator = creatorEntry(layout.creator);
            entry.classSize = layout.classSize;
            entry.classSlotOffset = layout.classSize;
            entry.instanceSize = layout.instanceSize;
            entry.instanceSlotOffset = layout.instanceSize;
        }
        entries.push_back(entry);
    }
    entries.push_back(*(BuiltinBlock::nativeClasses + BuiltinBlock::nativeClassCount));
    BlockNatives natives(core, BuiltinBlock::versionedUris, &BuiltinBlock::descriptor, BuiltinBlock::methodCount,
                         BuiltinBlock::classCount);
    natives.fillClasses(entries.data());
    natives.fillMethods(BuiltinBlock::nativeMethods);
    return natives.parse(core->builtinDomain);
}

} // namespace vm
