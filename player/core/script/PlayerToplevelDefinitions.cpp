#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Domain.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/VectorClass.h"

namespace player {

namespace {

constexpr int32_t kVectorMarkLength = 8; // "Vector.<"

// The position of "Vector.<" in a typed-vector name, or -1: such names are longer than nine
// characters and end in ">".
int32_t vectorMarkIn(vm::String* name)
{
    const int32_t length = name->length();
    if (length <= 9 || name->charAt(length - 1) != '>')
        return -1;
    return name->indexOfLatin1("Vector.<", kVectorMarkLength, 0, length);
}

vm::VMObject* objectIn(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                            : nullptr;
}

} // namespace

void PlayerToplevel::parseQualifiedName(vm::String* name, vm::Multiname& out)
{
    vm::VMCore* vmCore = core();
    const int32_t length = name->length();
    int32_t uriEnd = -1;
    int32_t localStart = 0;
    for (int32_t i = length - 2; i >= 0; --i) {
        if (name->charAt(i) == ':' && name->charAt(i + 1) == ':') {
            uriEnd = i;
            localStart = i + 2;
            break;
        }
    }
    if (uriEnd < 0) {
        for (int32_t i = length - 1; i >= 0; --i) {
            if (name->charAt(i) == '.') {
                uriEnd = i;
                localStart = i + 1;
                break;
            }
        }
    }
    // Content defines its names at its own API version: a name is looked for at the version of the
    // code asking, which sees those and every older one.
    vm::Namespace* ns = vmCore->currentPublicNamespace();
    if (uriEnd >= 0) {
        vm::String* uri = vmCore->internString(name->substring(0, uriEnd));
        ns = vmCore->internNamespace(vmCore->newNamespace(uri, vm::Namespace::kPublic, vmCore->currentApiVersion()));
    }
    out = vm::Multiname();
    out.ns = ns;
    out.name = vmCore->internString(uriEnd >= 0 ? name->substring(localStart, length) : name);
}

vm::VMObject* PlayerToplevel::findDefinitionScript(const vm::Multiname& name, vm::DomainEnv* env)
{
    if (!env)
        return nullptr;
    vm::ScriptInitEnv* script = vm::DomainLookup::scriptEnvInDomainEnv(env, name);
    if (reinterpret_cast<uintptr_t>(script) == vm::DomainLookup::kAmbiguous)
        throwReferenceError(1008, &name, nullptr);
    if (!script)
        throwReferenceError(1065, &name, nullptr);
    return script->ensureRun();
}

vm::Atom PlayerToplevel::resolveDefinition(vm::DomainEnv* env, vm::String* name)
{
    if (!name)
        throwArgumentError(1507, core()->internStringLatin1("name"));
    const int32_t mark = vectorMarkIn(name);
    if (mark >= 0) {
        // Nested element types resolve from the outside in.
        vm::String* elementName = name->substring(mark + kVectorMarkLength, name->length() - 1);
        vm::Atom base = mark == 0 ? getClass(vm::kClassVector)->toAtom()
                                  : resolveDefinition(env, name->substring(0, mark + 6));
        vm::Atom element = resolveDefinition(env, elementName);
        vm::VMObject* vector = objectIn(base);
        if (!vector)
            throwTypeError(1007);
        return vector->applyTypeArgs(1, &element);
    }
    vm::Multiname qualified;
    parseQualifiedName(name, qualified);
    vm::VMObject* global = findDefinitionScript(qualified, env);
    if (!global)
        throwReferenceError(2131, &qualified, nullptr);
    return getProperty(global->toAtom(), &qualified, global->vtable());
}

vm::Atom PlayerToplevel::getDefinitionByName(vm::String* name)
{
    if (core()->noScriptRunning())
        return vm::kNullObjectAtom;
    return resolveDefinition(currentDomainEnv(), name);
}

vm::ClassClosure* PlayerToplevel::getClassByName(vm::DomainEnv* env, vm::String* name)
{
    const vm::Atom value = resolveDefinition(env, name);
    // Functions are class closures too here: a class is known by its traits.
    vm::VMObject* object = objectIn(value);
    const vm::Traits::Kind kind = object ? object->traits()->kind() : vm::Traits::kInstance;
    vm::ClassClosure* found =
        kind == vm::Traits::kClass || kind == vm::Traits::kParameterized ? object->asClassClosure() : nullptr;
    if (!found) {
        vm::Multiname qualified;
        parseQualifiedName(name, qualified);
        throwReferenceError(1014, &qualified, nullptr);
    }
    return found;
}

bool PlayerToplevel::hasDefinition(vm::DomainEnv* env, vm::String* name)
{
    if (!name || !env)
        return false;
    vm::TryFrame frame(core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        resolveDefinition(env, name);
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return false;
    }
}

vm::VMObject* PlayerToplevel::definitionNames(vm::Domain* domain)
{
    auto* vectors = static_cast<vm::VectorClass*>(getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* names = vectors->newVectorOf(getClass(vm::kClassString), 0);
    vm::VMCore* core = this->core();
    vm::NameTable* definitions = domain->ownScripts();
    uint32_t count = 0;
    for (int32_t index = definitions->nextIndex(0); index > 0; index = definitions->nextIndex(index)) {
        vm::String* name = definitions->nameAt(index);
        vm::Namespace* ns = definitions->namespaceAt(index);
        vm::String* uri = ns ? ns->uri() : nullptr;
        if (uri && uri->length() > 0)
            name = core->concatStrings(core->concatStrings(uri, core->internConstantString("::")), name);
        names->setUintProperty(count++, name->toAtom());
    }
    return names;
}

} // namespace player
