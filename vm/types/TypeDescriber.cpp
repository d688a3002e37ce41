#include "vm/types/TypeDescriber.h"

#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TraitsMetadata.h"

#include <set>
#include <utility>
#include <vector>

namespace vm {

struct TypeDescriber::Member {
    String* name;
    Namespace* ns;
    intptr_t binding;
    TraitsBindings* bindings;
};

TypeDescriber::TypeDescriber(Toplevel* toplevel) : toplevel_(toplevel) {}

VMObject* TypeDescriber::newObject()
{
    return toplevel_->objectClass()->newPlainInstance();
}

ArrayObject* TypeDescriber::newArray()
{
    return static_cast<ArrayClass*>(toplevel_->getClass(kClassArray))->newArray();
}

void TypeDescriber::put(VMObject* object, const char* key, Atom value)
{
    object->setAtomProperty(toplevel_->core()->internConstantString(key)->toAtom(), value);
}

Atom TypeDescriber::typeNameAtom(Traits* traits)
{
    VMCore* core = toplevel_->core();
    return traits ? traits->typeName()->toAtom() : core->constant(CoreString::Asterisk)->toAtom();
}

Traits* TypeDescriber::chooseTraits(Atom value, int32_t flags)
{
    CoreTypes* types = toplevel_->core()->types;
    Traits* traits;
    if (value == kUndefinedAtom)
        traits = types->builtin(kBuiltinVoid);
    else if (atomIsNull(value))
        traits = types->builtin(kBuiltinNull);
    else if (atomIsInteger(value))
        traits = types->builtin(kBuiltinInt);
    else
        traits = toplevel_->traitsOfAtom(value);
    if (traits && (flags & kUseInstanceTraits))
        traits = traits->instanceTraits();
    return traits;
}

Atom TypeDescriber::qualifiedClassName(Atom value)
{
    Traits* traits = chooseTraits(value, 0);
    return traits ? traits->typeName()->toAtom() : kNullObjectAtom;
}

Atom TypeDescriber::qualifiedSuperclassName(Atom value)
{
    Traits* traits = chooseTraits(value, 0);
    if (!traits)
        return kNullObjectAtom;
    Traits* described = traits->instanceTraits() ? traits->instanceTraits() : traits;
    Traits* base = described->base();
    if (!base || base == toplevel_->core()->types->builtin(kBuiltinClass))
        return kNullObjectAtom;
    return base->typeName()->toAtom();
}

Atom TypeDescriber::describeMetadata(PoolObject* pool, uint32_t index)
{
    if (index >= pool->metadataCount())
        return kNullObjectAtom;
    VMCore* core = toplevel_->core();
    const uint8_t* entry = pool->metadataPosition(index);
    uint32_t nameIndex = TraitEntry::readU32(entry);
    uint32_t itemCount = TraitEntry::readU32(entry);
    auto text = [&](uint32_t i) -> String* {
        return i > 0 && i < pool->stringCount() ? pool->stringAt(i) : core->emptyString();
    };
    String* name = text(nameIndex);
    if (pool == core->types->builtinPool &&
        (name->equalsLatin1("Version") || name->equalsLatin1("native") || name->equalsLatin1("API")))
        return kNullObjectAtom;
    std::vector<uint32_t> keys(itemCount);
    for (uint32_t& key : keys)
        key = TraitEntry::readU32(entry);
    ArrayObject* items = newArray();
    for (uint32_t k = 0; k < itemCount; ++k) {
        VMObject* item = newObject();
        put(item, "key", text(keys[k])->toAtom());
        put(item, "value", text(TraitEntry::readU32(entry))->toAtom());
        Atom itemAtom = item->toAtom();
        items->push(&itemAtom, 1);
    }
    VMObject* record = newObject();
    put(record, "name", name->toAtom());
    put(record, "value", items->toAtom());
    return record->toAtom();
}

void TypeDescriber::appendMetadataList(PoolObject* pool, const uint8_t* position, ArrayObject*& list)
{
    if (!pool || !position)
        return;
    uint32_t count = TraitEntry::readU32(position);
    for (uint32_t i = 0; i < count; ++i) {
        Atom entry = describeMetadata(pool, TraitEntry::readU32(position));
        if (entry == kNullObjectAtom)
            continue;
        if (!list)
            list = newArray();
        list->push(&entry, 1);
    }
}

Atom TypeDescriber::describeType(Atom value, int32_t flags)
{
    Traits* traits = chooseTraits(value, flags);
    if (!traits)
        return kNullObjectAtom;
    VMObject* description = newObject();
    put(description, "name", typeNameAtom(traits));
    put(description, "isDynamic", traits->isDynamic() ? kTrueAtom : kFalseAtom);
    put(description, "isFinal", traits->isFinal() ? kTrueAtom : kFalseAtom);
    put(description, "isStatic", traits->instanceTraits() ? kTrueAtom : kFalseAtom);
    put(description, "traits", describeTraits(traits, flags));
    return description->toAtom();
}

Atom TypeDescriber::parameterList(MethodInfo* method)
{
    MethodSignature* signature = method->getSignature();
    ArrayObject* list = newArray();
    int32_t required = signature->paramCount - signature->optionalCount;
    for (int32_t i = 1; i <= signature->paramCount; ++i) {
        VMObject* parameter = newObject();
        put(parameter, "type", typeNameAtom(signature->paramType(i)));
        put(parameter, "optional", i > required ? kTrueAtom : kFalseAtom);
        Atom entry = parameter->toAtom();
        list->push(&entry, 1);
    }
    return list->toAtom();
}

void TypeDescriber::describeMember(const Member& member, int32_t flags, ArrayObject*& variables,
                                   ArrayObject*& methods, ArrayObject*& accessors)
{
    VMCore* core = toplevel_->core();
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(member.binding);
    uint32_t id = TraitsBindings::idOf(member.binding);
    VMObject* record = newObject();
    ArrayObject** list = nullptr;
    if ((kind == TraitsBindings::kVar || kind == TraitsBindings::kConst) && (flags & kIncludeVariables)) {
        put(record, "access", core->internConstantString(kind == TraitsBindings::kConst ? "readonly" : "readwrite")->toAtom());
        put(record, "type", typeNameAtom(member.bindings->hasRecords() ? member.bindings->slot(id).type : nullptr));
        list = &variables;
    } else if (kind == TraitsBindings::kMethod && (flags & kIncludeMethods)) {
        MethodInfo* method = member.bindings->method(id);
        put(record, "declaredBy", typeNameAtom(method->declaringTraits()));
        put(record, "returnType", typeNameAtom(method->getSignature()->returnType));
        put(record, "parameters", parameterList(method));
        list = &methods;
    } else if ((kind == TraitsBindings::kGet || kind == TraitsBindings::kSet || kind == TraitsBindings::kGetSet) &&
               (flags & kIncludeAccessors)) {
        bool hasGetter = kind != TraitsBindings::kSet;
        MethodInfo* method = member.bindings->method(kind == TraitsBindings::kSet ? id + 1 : id);
        MethodSignature* signature = method->getSignature();
        const char* access = kind == TraitsBindings::kGetSet ? "readwrite" : hasGetter ? "readonly" : "writeonly";
        put(record, "declaredBy", typeNameAtom(method->declaringTraits()));
        put(record, "access", core->internConstantString(access)->toAtom());
        Traits* type = hasGetter ? signature->returnType : (signature->paramCount >= 1 ? signature->paramType(1) : nullptr);
        put(record, "type", typeNameAtom(type));
        list = &accessors;
    } else {
        return;
    }
    put(record, "name", member.name->toAtom());
    String* uri = member.ns->uri();
    put(record, "uri", uri && !uri->isEmpty() ? uri->toAtom() : kNullObjectAtom);
    ArrayObject* metadata = nullptr;
    if (flags & kIncludeMetadata) {
        TraitsMetadata* table = member.bindings->owner()->getMetadata();
        PoolObject* pool = nullptr;
        if (kind == TraitsBindings::kVar || kind == TraitsBindings::kConst) {
            const uint8_t* position = table->slotMetadata(id, &pool);
            appendMetadataList(pool, position, metadata);
        } else {
            if (kind != TraitsBindings::kSet) {
                const uint8_t* position = table->methodMetadata(id, &pool);
                appendMetadataList(pool, position, metadata);
            }
            if (kind == TraitsBindings::kSet || kind == TraitsBindings::kGetSet) {
                const uint8_t* position = table->methodMetadata(id + 1, &pool);
                appendMetadataList(pool, position, metadata);
            }
        }
    }
    put(record, "metadata", metadata ? metadata->toAtom() : kNullObjectAtom);
    if (!*list)
        *list = newArray();
    Atom entry = record->toAtom();
    (*list)->push(&entry, 1);
}

Atom TypeDescriber::describeTraits(Traits* traits, int32_t flags)
{
    if (!(flags & kIncludeTraits))
        return kNullObjectAtom;
    traits->resolve(true);
    VMObject* record = newObject();
    Atom bases = kNullObjectAtom;
    if (flags & kIncludeBases) {
        ArrayObject* list = newArray();
        for (Traits* b = traits->base(); b; b = b->base()) {
            Atom name = typeNameAtom(b);
            list->push(&name, 1);
        }
        if (list->getLength())
            bases = list->toAtom();
    }
    Atom interfaces = kNullObjectAtom;
    if (flags & kIncludeInterfaces) {
        ArrayObject* list = newArray();
        for (Traits** s = traits->secondaryList(); s && *s; ++s) {
            if ((*s)->isInterface()) {
                Atom name = typeNameAtom(*s);
                list->push(&name, 1);
            }
        }
        if (list->getLength())
            interfaces = list->toAtom();
    }
    Atom constructor = kNullObjectAtom;
    if ((flags & kIncludeConstructor) && traits->init() && traits->init()->getSignature()->paramCount > 0)
        constructor = parameterList(traits->init());

    ArrayObject* variables = nullptr;
    ArrayObject* methods = nullptr;
    ArrayObject* accessors = nullptr;
    if (flags & (kIncludeVariables | kIncludeAccessors | kIncludeMethods)) {
        VMCore* core = toplevel_->core();
        std::vector<Traits*> chain;
        for (Traits* t = traits; t; t = t->base())
            chain.push_back(t);
        std::vector<Member> members;
        auto find = [&members](String* name, Namespace* ns) -> Member* {
            for (Member& m : members) {
                if (m.name == name && m.ns == ns)
                    return &m;
            }
            return nullptr;
        };
        std::set<Namespace*> baseNamespaces;
        for (size_t level = chain.size(); level-- > 0;) {
            Traits* t = chain[level];
            if ((flags & kHideObjectMembers) && level + 1 == chain.size() && !t->isInterface() && chain.size() > 1)
                continue;
            TraitsBindings* bindings = t->getBindings();
            NameTable* table = bindings->table();
            for (int32_t i = table ? table->nextIndex(0) : 0; i != 0; i = table->nextIndex(i)) {
                String* name = table->nameAt(i);
                Namespace* ns = table->namespaceAt(i);
                intptr_t binding = intptr_t(table->valueAt(i));
                if (ns && !core->isApiVisible(ns))
                    continue;
                if (level > 0 && ns && ns->uri() && !ns->uri()->isEmpty())
                    baseNamespaces.insert(ns);
                if (Member* existing = find(name, ns)) {
                    existing->binding = binding;
                    existing->bindings = bindings;
                } else {
                    members.push_back({name, ns, binding, bindings});
                }
            }
        }
        for (Traits** s = traits->secondaryList(); s && *s; ++s) {
            if (!(*s)->isInterface())
                continue;
            NameTable* table = (*s)->getBindings()->table();
            for (int32_t i = table ? table->nextIndex(0) : 0; i != 0; i = table->nextIndex(i)) {
                if (Member* existing = find(table->nameAt(i), table->namespaceAt(i)))
                    existing->binding = 0;
            }
        }
        for (const Member& m : members) {
            if (!m.name || !m.ns || m.binding <= 0 || m.ns->kind() != Namespace::kPublic)
                continue;
            if ((flags & kHideNamespacedBaseMembers) && baseNamespaces.count(m.ns))
                continue;
            describeMember(m, flags, variables, methods, accessors);
        }
    }
    put(record, "bases", bases);
    put(record, "interfaces", interfaces);
    ArrayObject* typeMetadata = nullptr;
    if (flags & kIncludeMetadata)
        appendMetadataList(traits->pool(), traits->getMetadata()->typeMetadata(), typeMetadata);
    put(record, "metadata", typeMetadata ? typeMetadata->toAtom() : kNullObjectAtom);
    put(record, "accessors", accessors ? accessors->toAtom() : kNullObjectAtom);
    put(record, "methods", methods ? methods->toAtom() : kNullObjectAtom);
    put(record, "variables", variables ? variables->toAtom() : kNullObjectAtom);
    put(record, "constructor", constructor);
    return record->toAtom();
}

} // namespace vm
