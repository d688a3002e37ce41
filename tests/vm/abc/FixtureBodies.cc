// Stand-in compiled bodies of the test blocks: the method tables name them; the parser only binds them.

#include "TestbuiltinCoreBodies.h"
#include "TestbuiltinShapesBodies.h"
#include "TestbuiltinTypesBodies.h"
#include "TestgameRoomBodies.h"

namespace vm {

vm::Atom TestbuiltinCoreBodies::Object_construct(vm::Atom, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Object_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::String* TestbuiltinCoreBodies::Object_prototype_toString(vm::Atom, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinCoreBodies::Class_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Class_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Function_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Function_call(vm::VMObject*, vm::Atom, vm::Atom*, int32_t, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Function_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Boolean_construct(vm::Atom, vm::Atom, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Boolean_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Number_construct(vm::Atom, vm::MethodEnv*) { return 4; }
vm::String* TestbuiltinCoreBodies::Number_toFixed(vm::Atom, int32_t, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinCoreBodies::Number_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::int_construct(vm::Atom, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::int_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::uint_construct(vm::Atom, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::uint_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::String_construct(vm::String*, vm::MethodEnv*) { return 4; }
int32_t TestbuiltinCoreBodies::String_get_length(vm::String*, vm::MethodEnv*) { return 0; }
vm::Atom TestbuiltinCoreBodies::String_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Namespace_construct(vm::Namespace*, vm::MethodEnv*) { return 4; }
vm::String* TestbuiltinCoreBodies::Namespace_get_uri(vm::Namespace*, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinCoreBodies::Namespace_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Array_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
uint32_t TestbuiltinCoreBodies::Array_get_length(vm::VMObject*, vm::MethodEnv*) { return 0; }
vm::Atom TestbuiltinCoreBodies::Array_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Error_construct(vm::VMObject*, vm::String*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Error_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_object_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_object_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_int_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_int_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_uint_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_uint_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_double_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Vector_double_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::trace(vm::VMObject*, vm::Atom*, int32_t, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinCoreBodies::Core_scriptInit(vm::VMObject*, vm::MethodEnv*) { return 4; }

vm::Atom TestbuiltinShapesBodies::IShape_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::INamed_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::ILabeled_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Shape_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
double TestbuiltinShapesBodies::Shape_area(vm::VMObject*, vm::MethodEnv*) { return 0; }
vm::String* TestbuiltinShapesBodies::Shape_get_name(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinShapesBodies::Shape_set_name(vm::VMObject*, vm::String*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Shape_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Square_construct(vm::VMObject*, double, vm::MethodEnv*) { return 4; }
double TestbuiltinShapesBodies::Square_area(vm::VMObject*, vm::MethodEnv*) { return 0; }
vm::String* TestbuiltinShapesBodies::Square_get_name(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinShapesBodies::Square_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Versioned_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Versioned_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Counter_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinShapesBodies::Counter_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::VMObject* TestbuiltinShapesBodies::fixture_shapes_makeShape(vm::VMObject*, vm::String*, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinShapesBodies::Shapes_scriptInit(vm::VMObject*, vm::MethodEnv*) { return 4; }

vm::Atom TestbuiltinTypesBodies::Holder_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Holder_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep1_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep1_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep2_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep2_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep3_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep3_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep4_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep4_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep5_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep5_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep6_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep6_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep7_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep7_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep8_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep8_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep9_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep9_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep10_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Deep10_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::IMark_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Marked_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Marked_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Open_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Open_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Closed_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Closed_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Sealed_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Sealed_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Small_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Small_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Large_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Large_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Defaults_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Defaults_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Plain_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Plain_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Base_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Base_f(vm::VMObject*, int32_t, vm::MethodEnv*) { return 4; }
vm::String* TestbuiltinTypesBodies::Base_g(vm::VMObject*, int32_t, vm::MethodEnv*) { return nullptr; }
vm::Atom TestbuiltinTypesBodies::Base_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::ExtraOptional_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::ExtraOptional_f(vm::VMObject*, int32_t, int32_t, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::ExtraOptional_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::OtherReturn_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
double TestbuiltinTypesBodies::OtherReturn_g(vm::VMObject*, int32_t, vm::MethodEnv*) { return 0; }
vm::Atom TestbuiltinTypesBodies::OtherReturn_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::OtherParam_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::OtherParam_f(vm::VMObject*, vm::String*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::OtherParam_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Faithful_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Faithful_f(vm::VMObject*, int32_t, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Faithful_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::NativeHolder_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::NativeHolder_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::ScriptHolder_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::ScriptHolder_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::DeeperHolder_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::DeeperHolder_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestbuiltinTypesBodies::Types_scriptInit(vm::VMObject*, vm::MethodEnv*) { return 4; }

vm::Atom TestgameRoomBodies::Room_construct(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestgameRoomBodies::Room_enter(vm::VMObject*, vm::MethodEnv*) { return 4; }
double TestgameRoomBodies::Room_area(vm::VMObject*, vm::MethodEnv*) { return 0; }
vm::Atom TestgameRoomBodies::Room_staticInit(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestgameRoomBodies::game_start(vm::VMObject*, vm::MethodEnv*) { return 4; }
vm::Atom TestgameRoomBodies::Room_scriptInit(vm::VMObject*, vm::MethodEnv*) { return 4; }

} // namespace vm
