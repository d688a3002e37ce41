// The SQL value classes: empty arrays stand in for null arguments, and SQLError builds its text
// with the script "+" operator's conversions, so a null part prints as "null".

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDataBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/script/ScriptPropertyAccess.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureData {

namespace {

vm::Atom arrayOrEmpty(vm::VMObject* given, vm::MethodEnv* env)
{
    if (given) {
        return given->toAtom();
    }
    return static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray()->toAtom();
}

vm::Atom stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
}

} // namespace

// The uint field takes the Number modulo 2^32; reading it back gives a Number.
double Bodies::SQLResult_get_rowsAffected(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return env->core()->atomToNumber(ScriptPropertyAccess(self, env).slot("_rowsAffected"));
}

vm::Atom Bodies::SQLSchemaResult_construct(vm::VMObject* self, vm::VMObject* tables, vm::VMObject* views, vm::VMObject* indices,
                                           vm::VMObject* triggers, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess fields(self, env);
    fields.setSlot("_tables", arrayOrEmpty(tables, env));
    fields.setSlot("_views", arrayOrEmpty(views, env));
    fields.setSlot("_indices", arrayOrEmpty(indices, env));
    fields.setSlot("_triggers", arrayOrEmpty(triggers, env));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SQLTableSchema_construct(vm::VMObject* self, vm::String* database, vm::String* name, vm::String* sql, vm::VMObject* columns,
                                          vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess fields(self, env);
    fields.setSlot("_db", stringOrNull(database));
    fields.setSlot("_name", stringOrNull(name));
    fields.setSlot("_sql", stringOrNull(sql));
    fields.setSlot("_columns", arrayOrEmpty(columns, env));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SQLError_construct(vm::VMObject* self, vm::String* operation, vm::String* details, vm::String* message, int32_t id,
                                    int32_t detailID, vm::VMObject* detailArgs, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom argv[3] = {self->toAtom(), stringOrNull(message), env->core()->intToAtom(id)};
    env->toplevel()->getClass(vm::kClassError)->instanceVTable()->init()->invoke(2, argv);
    ScriptPropertyAccess fields(self, env);
    fields.setSlot("_details", details && details->length() > 0 ? details->toAtom() : env->core()->emptyString()->toAtom());
    fields.setSlot("_detailID", env->core()->intToAtom(detailID));
    fields.setSlot("_detailArgs", arrayOrEmpty(detailArgs, env));
    fields.setSlot("_operation", stringOrNull(operation));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::SQLError_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    ScriptPropertyAccess fields(self, env);
    vm::String* out = core->internConstantString("SQLError: '");
    auto add = [&](vm::String* piece) { out = core->concatStrings(out, piece); };
    auto addValue = [&](vm::Atom value) { add(vm::aotToString(&frame, value)); };
    addValue(fields.get("message"));
    add(core->internConstantString("', details:'"));
    addValue(fields.slot("_details"));
    add(core->internConstantString("', operation:'"));
    addValue(fields.slot("_operation"));
    add(core->internConstantString("'"));
    const int32_t detailID = vm::aotToInt32(&frame, fields.slot("_detailID"));
    if (detailID != -1) {
        add(core->internConstantString(", detailID:'"));
        add(core->intToString(detailID));
        add(core->internConstantString("'"));
    }
    return out;
}

vm::Atom Bodies::SQLConnection_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SQLStatement_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Data_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLConnection, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLStatement, {object, dispatcher});
    for (uint32_t id : {ClassId::SQLResult, ClassId::SQLSchemaResult, ClassId::SQLColumnSchema, ClassId::SQLMode,
                        ClassId::SQLColumnNameStyle, ClassId::SQLTransactionLockType, ClassId::SQLCollationType,
                        ClassId::SQLErrorOperation}) {
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    }
    vm::ClassClosure* schema = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLSchema, {object});
    vm::ClassClosure* table = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLTableSchema, {object, schema});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLViewSchema, {object, schema, table});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLIndexSchema, {object, schema});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLTriggerSchema, {object, schema});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SQLError, {object, env->toplevel()->getClass(vm::kClassError)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureData
