// Stand-in compiled bodies of the fixture block: the descriptor's method table names them, and
// the tests compare its entries with their addresses.

#include "FixtureCoreBodies.h"
#include "FixtureUtilsBodies.h"

namespace vm {

Atom FixtureUtilsBodies::IReader_staticInit(VMObject*, MethodEnv*) { return 4; }
Atom FixtureUtilsBodies::Counter_construct(VMObject*, int32_t, MethodEnv*) { return 4; }
int32_t FixtureUtilsBodies::Counter_read(VMObject*, MethodEnv*) { return 0; }
int32_t FixtureUtilsBodies::Counter_get_count(VMObject*, MethodEnv*) { return 0; }
Atom FixtureUtilsBodies::Counter_QS3_reset(VMObject*, MethodEnv*) { return 4; }
Atom FixtureUtilsBodies::Counter_staticInit(VMObject*, MethodEnv*) { return 4; }
Atom FixtureUtilsBodies::utils_scriptInit(VMObject*, MethodEnv*) { return 4; }

Atom FixtureCoreBodies::Object_construct(Atom, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::Object_staticInit(VMObject*, MethodEnv*) { return 4; }
String* FixtureCoreBodies::Object_prototype_toString(Atom, MethodEnv*) { return nullptr; }
Atom FixtureCoreBodies::int_construct(Atom, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::int_staticInit(VMObject*, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::String_construct(String*, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::String_staticInit(VMObject*, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::Namespace_construct(Namespace*, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::Namespace_staticInit(VMObject*, MethodEnv*) { return 4; }
Atom FixtureCoreBodies::core_scriptInit(VMObject*, MethodEnv*) { return 4; }

} // namespace vm
