// The type description functions of brannoc: describeType turns the
// records of the core's type describer into the XML description; the
// records themselves and the qualified names come from the describer.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TypeDescriber.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <initializer_list>


namespace vm::builtinMain {

namespace {

// Builds the elements of one description.
class Description {
public:
    Description(VMObject* global, MethodEnv* env) : global(global), toplevel(env->toplevel()), core(env->core()) {}

    // A copy of one of the main script's templates ("typeXml", "methodXml", ...).
    XMLObject* element(const char* templateName)
    {
        String* name = core->internConstantString(templateName);
        Atom held = global->getSlotAtom(TraitsBindings::idOf(global->traits()->getBindings()->findByName(name)));
        XMLObject* model = XMLObject::asXML(held);
        if (!model)
            toplevel->throwTypeError(1009);
        return model->copy();
    }
    Atom get(Atom object, const char* key) { return toplevel->getPublicProperty(object, core->internConstantString(key)); }
    void setAttribute(XMLObject* x, const char* name, Atom value)
    {
        Multiname attribute;
        attribute.name = core->internConstantString(name);
        attribute.ns = core->currentPublicNamespace();
        attribute.flags = Multiname::kAttribute | Multiname::kQualified;
        x->setByName(attribute, value);
    }
    void copyAttribute(XMLObject* x, const char* name, Atom record) { setAttribute(x, name, get(record, name)); }
    // Stores e at the end of the list of all of x's children.
    void append(XMLObject* x, XMLObject* e)
    {
        XMLListObject* children = x->children();
        children->setByIndex(children->length(), e->toAtom());
    }
    // The items of an array record; none for null.
    uint32_t count(Atom list) { return atomIsNull(list) ? 0 : ArrayObject::fromAtom(list)->getLength(); }
    Atom at(Atom list, uint32_t i) { return ArrayObject::fromAtom(list)->getUintProperty(i); }

    void describeTraits(XMLObject* x, Atom traits);
    void describeParams(XMLObject* x, Atom parameters);
    void describeMetadata(XMLObject* x, Atom metadata);
    void finish(XMLObject* e, Atom member);

    VMObject* global;
    Toplevel* toplevel;
    VMCore* core;
};

void Description::describeTraits(XMLObject* x, Atom traits)
{
    Atom bases = get(traits, "bases");
    for (uint32_t i = 0, n = count(bases); i < n; ++i) {
        XMLObject* e = element("extendsXml");
        setAttribute(e, "type", at(bases, i));
        append(x, e);
    }
    Atom interfaces = get(traits, "interfaces");
    for (uint32_t i = 0, n = count(interfaces); i < n; ++i) {
        XMLObject* e = element("implementsXml");
        setAttribute(e, "type", at(interfaces, i));
        append(x, e);
    }
    Atom constructor = get(traits, "constructor");
    if (!atomIsNull(constructor)) {
        XMLObject* e = element("constructorXml");
        describeParams(e, constructor);
        append(x, e);
    }
    Atom variables = get(traits, "variables");
    for (uint32_t i = 0, n = count(variables); i < n; ++i) {
        Atom member = at(variables, i);
        bool constant = core->atomToString(get(member, "access"))->equalsLatin1("readonly");
        XMLObject* e = element(constant ? "constantXml" : "variableXml");
        copyAttribute(e, "name", member);
        copyAttribute(e, "type", member);
        finish(e, member);
        append(x, e);
    }
    Atom accessors = get(traits, "accessors");
    for (uint32_t i = 0, n = count(accessors); i < n; ++i) {
        Atom member = at(accessors, i);
        XMLObject* e = element("accessorXml");
        for (const char* name : {"name", "access", "type", "declaredBy"})
            copyAttribute(e, name, member);
        finish(e, member);
        append(x, e);
    }
    Atom methods = get(traits, "methods");
    for (uint32_t i = 0, n = count(methods); i < n; ++i) {
        Atom member = at(methods, i);
        XMLObject* e = element("methodXml");
        for (const char* name : {"name", "declaredBy", "returnType"})
            copyAttribute(e, name, member);
        describeParams(e, get(member, "parameters"));
        finish(e, member);
        append(x, e);
    }
    describeMetadata(x, get(traits, "metadata"));
}

void Description::describeParams(XMLObject* x, Atom parameters)
{
    for (uint32_t i = 0, n = count(parameters); i < n; ++i) {
        Atom parameter = at(parameters, i);
        XMLObject* e = element("parameterXml");
        setAttribute(e, "index", core->intToAtom(int32_t(i + 1)));
        copyAttribute(e, "type", parameter);
        copyAttribute(e, "optional", parameter);
        append(x, e);
    }
}

void Description::describeMetadata(XMLObject* x, Atom metadata)
{
    for (uint32_t i = 0, n = count(metadata); i < n; ++i) {
        Atom entry = at(metadata, i);
        XMLObject* md = element("metadataXml");
        copyAttribute(md, "name", entry);
        Atom values = get(entry, "value");
        for (uint32_t j = 0, m = count(values); j < m; ++j) {
            XMLObject* arg = element("argXml");
            copyAttribute(arg, "key", at(values, j));
            copyAttribute(arg, "value", at(values, j));
            append(md, arg);
        }
        append(x, md);
    }
}

void Description::finish(XMLObject* e, Atom member)
{
    Atom uri = get(member, "uri");
    if (!atomIsNull(uri))
        setAttribute(e, "uri", uri);
    Atom metadata = get(member, "metadata");
    if (!atomIsNull(metadata))
        describeMetadata(e, metadata);
}

} // namespace

VMObject* Bodies::brannoc_describeType(VMObject* self, Atom value, uint32_t flags, MethodEnv* env)
{
    AotFrame frame(env);
    Description d(self, env);
    TypeDescriber describer(env->toplevel());
    Atom o = describer.describeType(value, int32_t(flags));
    XMLObject* x = d.element("typeXml");
    d.copyAttribute(x, "name", o);
    Atom traits = d.get(o, "traits");
    Atom bases = d.get(traits, "bases");
    // The describer answers null for an empty list it was asked for; only a
    // list left out by the flags fails the read.
    bool noBases = atomIsNull(bases) && (flags & TypeDescriber::kIncludeBases);
    if (!noBases && d.core->atomToInt32(d.get(bases, "length")) != 0)
        d.setAttribute(x, "base", d.at(bases, 0));
    for (const char* name : {"isDynamic", "isFinal", "isStatic"})
        d.copyAttribute(x, name, o);
    d.describeTraits(x, traits);
    Atom oi = describer.describeType(value, int32_t(flags | TypeDescriber::kUseInstanceTraits));
    if (!atomIsNull(oi)) {
        XMLObject* e = d.element("factoryXml");
        d.setAttribute(e, "type", d.get(oi, "name"));
        d.describeTraits(e, d.get(oi, "traits"));
        d.append(x, e);
    }
    return x;
}

Atom Bodies::brannoc_describeTypeJSON(VMObject*, Atom o, uint32_t flags, MethodEnv* env)
{
    AotFrame frame(env);
    return TypeDescriber(env->toplevel()).describeType(o, int32_t(flags));
}

String* Bodies::brannoc_getQualifiedClassName(VMObject*, Atom value, MethodEnv* env)
{
    AotFrame frame(env);
    Atom name = TypeDescriber(env->toplevel()).qualifiedClassName(value);
    return atomIsNull(name) ? nullptr : static_cast<String*>(atomPointer(name));
}

String* Bodies::brannoc_getQualifiedSuperclassName(VMObject*, Atom value, MethodEnv* env)
{
    AotFrame frame(env);
    Atom name = TypeDescriber(env->toplevel()).qualifiedSuperclassName(value);
    return atomIsNull(name) ? nullptr : static_cast<String*>(atomPointer(name));
}

} // namespace vm::builtinMain
