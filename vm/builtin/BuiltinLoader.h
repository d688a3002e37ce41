#pragma once

namespace vm {

class PoolObject;
class VMCore;

// Parses the builtin block into the core's builtin domain with its generated
// native tables, which give Object, Class, Function, int, uint, MethodClosure
// and Error their class objects and instance layouts.
PoolObject* loadBuiltinBlock(VMCore* core);

} // namespace vm
