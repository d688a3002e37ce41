#include "vm/builtin/BuiltinLoader.h"

#include "BuiltinBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/core/VMCore.h"

namespace vm {

PoolObject* loadBuiltinBlock(VMCore* core)
{
    BlockNatives natives(core, BuiltinBlock::versionedUris, &BuiltinBlock::descriptor, BuiltinBlock::methodCount,
                         BuiltinBlock::classCount);
    natives.fillClasses(BuiltinBlock::nativeClasses);
    natives.fillMethods(BuiltinBlock::nativeMethods);
    return natives.parse(core->builtinDomain);
}

} // namespace vm
