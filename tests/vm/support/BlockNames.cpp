#include "BlockNames.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/types/BlockEnv.h"

namespace vmtest {

const vm::Multiname* multinameNamed(vm::BlockEnv* blockEnv, const char* local)
{
    vm::PoolObject* pool = blockEnv->pool();
    for (uint32_t i = 1; i < pool->multinameCount(); ++i) {
        const vm::Multiname* m = blockEnv->multiname(i);
        if (m->name && m->name->equalsLatin1(local))
            return m;
    }
    return nullptr;
}

} // namespace vmtest
