#pragma once

namespace vm {
class BlockEnv;
struct Multiname;
}

namespace vmtest {

// The block's first multiname whose local name is local, or null.
const vm::Multiname* multinameNamed(vm::BlockEnv* blockEnv, const char* local);

} // namespace vmtest
